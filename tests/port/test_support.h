#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/message_sink.h"
#include "port/recording_port_io.h"

namespace pravix::testing {

// Collects the message boxes shown while it is installed.
class RecordingMessageSink final : public MessageSink {
public:
    RecordingMessageSink() { previous_ = SetMessageSink(this); }
    ~RecordingMessageSink() override { SetMessageSink(previous_); }
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;

private:
    MessageSink* previous_ = nullptr;
};

// Attaches a fresh recorder to `port` and returns it (the port owns it).
template <typename Port>
RecordingPortIo& AttachRecorder(Port& port) {
    auto recorder = std::make_unique<RecordingPortIo>();
    RecordingPortIo& result = *recorder;
    port.AttachIo(std::move(recorder));
    return result;
}

inline std::string Fixture(const std::string& name) {
    return std::string(PRAVIX_TEST_DATA_DIR) + "/fixtures/" + name;
}

}  // namespace pravix::testing
