// Writes a text file kept in UTF-8 in the sources as the GBK file the programs ship,
// with the suite's own converter, so that a character GBK cannot hold stops the
// build instead of reaching a user as a '?'.
//
//   make_gbk_file <UTF-8 source> <GBK file>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/file_replace.h"
#include "platform/text_codec.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_gbk_file <UTF-8 source> <GBK file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_gbk_file: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<std::string> gbk = pravix::Utf8ToGbk(text);
    if (!gbk) {
        std::fprintf(stderr, "make_gbk_file: %s holds text that GBK cannot hold\n", argv[1]);
        return 1;
    }
    if (!pravix::ReplaceFileContents(argv[2], *gbk)) {
        std::fprintf(stderr, "make_gbk_file: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
