// Writes a text file kept in UTF-8 in the sources as the GBK file the programs ship,
// with the suite's own converter, so that a character GBK cannot hold stops the
// build instead of reaching a user as a '?'.
//
//   make_gbk_file <UTF-8 source> <GBK file>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/text_codec.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_gbk_file <UTF-8 source> <GBK file>\n");
        return 2;
    }
    pravix::ReadError error;
    const std::optional<std::string> text = pravix::ReadWholeFile(argv[1], pravix::kIniFileLimit, &error);
    if (!text) {
        std::fprintf(stderr, "make_gbk_file: %s\n", pravix::DescribeReadError(argv[1], error).c_str());
        return 1;
    }
    const std::optional<std::string> gbk = pravix::Utf8ToGbk(*text);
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
