#include "cli/port_list.h"

#include "port/device_files.h"

namespace pravix::cli {

namespace {

constexpr std::size_t kSpecColumn = 28;

std::string Row(const std::string& spec, const std::string& about) {
    std::string line = "  " + spec;
    line += line.size() < kSpecColumn ? std::string(kSpecColumn - line.size(), ' ') : "  ";
    return line + about + "\n";
}

std::string GpioAbout(const GpioChipInfo& chip) {
    if (!chip.problem.empty()) return "GPIO chip, not usable: " + chip.problem;
    std::string about = "GPIO chip";
    if (!chip.label.empty()) about += " " + chip.label;
    return about + ", lines 0 to " + std::to_string(chip.lineCount - 1);
}

std::string FtdiAbout(const FtdiDevice& device) {
    if (!device.accessible) return device.chip + ", not usable: no permission to open it (see the README)";
    std::string about = device.chip;
    if (!device.description.empty()) about += " \"" + device.description + "\"";
    return about;
}

}  // namespace

PortInventory FindPorts(const std::string& deviceDir) {
    PortInventory ports;
    ports.parallelPorts = ListParallelPorts(deviceDir);
    ports.gpioChips = ListGpioChips(deviceDir);
    ports.ftdiDevices = ListFtdiDevices(ports.ftdiError);
    return ports;
}

std::string PortListText(const PortInventory& ports) {
    std::string text = "Parallel ports:\n";
    for (const std::string& path : ports.parallelPorts) text += Row(path, "ppdev");
    if (ports.parallelPorts.empty()) text += Row("(none)", "no /dev/parport* device");
    text += Row("io", "direct I/O at setting.ini's port address (needs root)");
    text += "GPIO chips:\n";
    for (const GpioChipInfo& chip : ports.gpioChips) text += Row("gpio:" + chip.path, GpioAbout(chip));
    if (ports.gpioChips.empty()) text += Row("(none)", "no /dev/gpiochip* device");
    text += "FTDI devices:\n";
    for (const FtdiDevice& device : ports.ftdiDevices) text += Row(device.device, FtdiAbout(device));
    if (ports.ftdiDevices.empty()) {
        text += Row("(none)", ports.ftdiError.empty() ? "no FT232R, FT2232 or FT232H on USB" : ports.ftdiError);
    }
    text += "Simulated cable:\n";
    text += Row("sim:NAME", "a simulated chip NAME of the device library (see devices)");
    return text;
}

}  // namespace pravix::cli
