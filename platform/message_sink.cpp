#include "platform/message_sink.h"

#include <atomic>
#include <cstdio>

namespace pravix {

namespace {
std::atomic<MessageSink*> installedSink{nullptr};
}

void ShowMessage(std::string_view text) {
    if (MessageSink* sink = installedSink.load(std::memory_order_acquire)) {
        sink->ShowMessage(text);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

MessageSink* SetMessageSink(MessageSink* sink) {
    return installedSink.exchange(sink, std::memory_order_acq_rel);
}

}  // namespace pravix
