#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/message_sink.h"

namespace pravix::testing {

// Collects the message boxes shown while it lives.
class MessageRecorder final : public MessageSink {
public:
    MessageRecorder() : previous_(SetMessageSink(this)) {}
    ~MessageRecorder() override { SetMessageSink(previous_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }

    std::vector<std::string> messages;

private:
    MessageSink* previous_;
};

}  // namespace pravix::testing
