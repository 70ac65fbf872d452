#include "platform/message_sink.h"

#include <atomic>
#include <cstdio>

namespace pravix {

namespace {

class StderrSink final : public MessageSink {
public:
    void ShowMessage(std::string_view text) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
};

std::atomic<MessageSink*> installedSink{nullptr};

}  // namespace

MessageSink& StderrMessages() {
    static StderrSink sink;
    return sink;
}

void ShowMessage(std::string_view text) {
    if (MessageSink* sink = installedSink.load(std::memory_order_acquire)) {
        sink->ShowMessage(text);
        return;
    }
    StderrMessages().ShowMessage(text);
}

MessageSink* SetMessageSink(MessageSink* sink) {
    return installedSink.exchange(sink, std::memory_order_acq_rel);
}

}  // namespace pravix
