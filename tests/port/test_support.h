#pragma once

#include <memory>
#include <string>
#include <vector>

#include "port/recording_port_io.h"
#include "tests/support/message_recorder.h"

namespace pravix::testing {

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
