#include "platform/message_sink.h"

#include <cstdio>

namespace pravix {

namespace {

class StderrSink final : public MessageSink {
public:
    void ShowMessage(std::string_view text) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
};

}  // namespace

MessageSink& StderrMessages() {
    static StderrSink sink;
    return sink;
}

}  // namespace pravix
