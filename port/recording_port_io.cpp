#include "port/recording_port_io.h"

#include <cstdio>

namespace pravix {

const char* RegisterName(PortRegister reg) {
    switch (reg) {
        case PortRegister::Data:
            return "data";
        case PortRegister::Status:
            return "status";
        case PortRegister::Control:
            return "control";
    }
    return "?";
}

bool RecordingPortIo::Write(PortRegister reg, std::uint8_t value) {
    accesses_.push_back({true, reg, value, Now()});
    if (failing_) return false;
    return inner_ == nullptr || inner_->Write(reg, value);
}

bool RecordingPortIo::Read(PortRegister reg, std::uint8_t& value) {
    std::uint8_t answer = readValue_[Index(reg)];
    bool ok = !failing_;
    if (inner_ != nullptr) {
        ok = ok && inner_->Read(reg, answer);
    } else if (std::deque<std::uint8_t>& script = script_[Index(reg)]; !script.empty()) {
        answer = script.front();
        script.pop_front();
    }
    accesses_.push_back({false, reg, answer, Now()});
    if (ok) value = answer;
    return ok;
}

void RecordingPortIo::ScriptReads(PortRegister reg, std::vector<std::uint8_t> values) {
    script_[Index(reg)].assign(values.begin(), values.end());
}

void RecordingPortIo::SetReadValue(PortRegister reg, std::uint8_t value) {
    readValue_[Index(reg)] = value;
}

std::vector<std::uint8_t> RecordingPortIo::Writes(PortRegister reg) const {
    std::vector<std::uint8_t> values;
    for (const Access& access : accesses_) {
        if (access.write && access.reg == reg) values.push_back(access.value);
    }
    return values;
}

std::size_t RecordingPortIo::ReadCount(PortRegister reg) const {
    std::size_t count = 0;
    for (const Access& access : accesses_) {
        if (!access.write && access.reg == reg) ++count;
    }
    return count;
}

std::string RecordingPortIo::Trace() const {
    std::string text;
    char line[64];
    for (const Access& access : accesses_) {
        if (clock_ != nullptr) {
            std::snprintf(line, sizeof line, "%lld ", static_cast<long long>(access.timeUs));
            text += line;
        }
        std::snprintf(line, sizeof line, "%c %s %02X\n", access.write ? 'W' : 'R',
                      RegisterName(access.reg), access.value);
        text += line;
    }
    return text;
}

}  // namespace pravix
