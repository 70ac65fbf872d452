#include "ui_common/port_text.h"

#include "platform/message_catalog.h"
#include "port/parallel_port.h"

namespace pravix {

namespace {

struct Wording {
    const char* english;
    const char* chinese;
};

// Longer phrases first: some begin with a shorter one of the table.
constexpr Wording kPortWordings[] = {
    {"no such device (is the parport_pc module loaded?)", "没有该设备 (是否已加载 parport_pc 模块?)"},
    {"permission denied (add your user to group lp, then log in again)",
     "没有访问权限 (请把当前用户加入 lp 组, 然后重新登录)"},
    {"no parallel port behind this device", "该设备后面没有并口"},
    {"not a parallel port device", "不是并口设备"},
    {"the port is in use by another program", "该并口正被其他程序使用"},
    {"not permitted (needs root, and the kernel must not be locked down)",
     "不允许 (需要 root 权限, 且内核没有被锁定)"},
    {"this system gives programs no port I/O (a container or sandbox?)",
     "本系统不允许程序直接访问端口 (是否在容器或沙箱中?)"},
    {"not a valid port address", "不是有效的端口地址"},
    {"this processor has no port I/O instructions", "本处理器没有端口I/O指令"},
    {"direct I/O at ", "直接访问端口 "},
    {"unknown port device ", "未知的端口设备 "},
    // The choices of an unknown device follow the backends a program registered.
    {" (use a /dev/parportN path, \"io\"", " (可用 /dev/parportN, io"},
    {", \"sim:NAME\"", ", sim:器件名"},
    {", \"gpio:/dev/gpiochipN\"", ", gpio:/dev/gpiochipN"},
    {", \"ftdi:[VID:PID[:SERIAL]]\"", ", ftdi:[VID:PID[:SERIAL]]"},
    {", \"spi:/dev/spidevB.C\"", ", spi:/dev/spidevB.C"},
    {", \"arduino:/dev/ttyACMN[:BAUD]\"", ", arduino:/dev/ttyACMN[:BAUD]"},
    {", \"usbasp[:BUS:DEVICE]\"", ", usbasp[:BUS:DEVICE]"},
    {" or nothing)", ", 或者留空)"},
    {"the port could not be opened", "无法打开该并口"},
    {"this program has no simulated cable", "本程序没有模拟电缆"},
    {"no such simulated device", "没有该模拟器件"},
    {"simulator: no model of the device ", "模拟器: 没有该器件的模型 "},
    {"simulator: bad option ", "模拟器: 错误的选项 "},
    {"simulator: stuck address beyond the Flash", "模拟器: stuck 地址超出了 FLASH ROM"},
    {"simulator: ", "模拟器: "},
};

constexpr CatalogEntry<PortText> kPortTexts[] = {
    {PortText::Gpio, "GPIO 下载线: %s", "GPIO cable: %s"},
    {PortText::Ftdi, "FTDI 下载线: %s", "FTDI cable: %s"},
    {PortText::Parallel, "并口 0x%x: %s", "Parallel port 0x%x: %s"},
    {PortText::NotOpen, "未打开", "not open"},
    {PortText::DirectIo, "直接访问端口", "direct port access"},
    {PortText::SimulatedCable, "%s (模拟电缆, 无器件)", "%s (simulated cable, no device)"},
    {PortText::SimulatedDevice, "%s (模拟器件)", "%s (simulated device)"},
    {PortText::Programmer, "编程器: %s", "Programmer: %s"},
    {PortText::CableOpened, "打开下载线完成!", "Download cable opened!"},
    {PortText::ProgrammerOpened, "打开编程器完成!", "Programmer opened!"},
};
static_assert(CatalogInIdOrder(kPortTexts));

const char* TextOf(PortText id, Language language) { return CatalogText<PortText>(kPortTexts, id, language); }

}  // namespace

std::span<const CatalogEntry<PortText>> PortTexts() { return kPortTexts; }

QString PortInUseText(std::uint16_t base, PortKind kind, const std::string& device, Language language) {
    const auto text = [language](PortText id, auto... args) {
        return QString::fromStdString(FormatCatalogText(TextOf(id, language), args...));
    };
    // A GPIO header, a USB adapter or a programmer has no port address: showing one would send the
    // user looking for a parallel port that is not in use.
    if (kind == PortKind::Gpio) return text(PortText::Gpio, device.c_str());
    if (kind == PortKind::Ftdi) return text(PortText::Ftdi, device.c_str());
    if (kind == PortKind::Spi || kind == PortKind::Arduino || kind == PortKind::Usbasp) return text(PortText::Programmer, device.c_str());
    std::string what = device;
    if (device.empty()) {
        what = TextOf(PortText::NotOpen, language);
    } else if (device == "io") {
        what = TextOf(PortText::DirectIo, language);
    } else if (kind == PortKind::Simulated) {
        const bool noChip = device == "sim:none" || device.rfind("sim:none,", 0) == 0;
        what = FormatCatalogText(TextOf(noChip ? PortText::SimulatedCable : PortText::SimulatedDevice, language),
                                 device.c_str());
    }
    return text(PortText::Parallel, static_cast<unsigned>(base), what.c_str());
}

QString CableOrProgrammerOpenLine(PortKind kind, bool opened, Language language) {
    const PortHardware hardware = HardwareOf(kind);
    if (hardware == PortHardware::ParallelPort) return QString();
    if (!opened) return QString::fromUtf8(OpenFailedText(kind, language));
    return QString::fromUtf8(
        TextOf(hardware == PortHardware::Programmer ? PortText::ProgrammerOpened : PortText::CableOpened, language));
}

QString ChinesePortError(const QString& english) {
    QString text = english;
    for (const Wording& wording : kPortWordings) {
        text.replace(QString::fromUtf8(wording.english), QString::fromUtf8(wording.chinese));
    }
    return text;
}

QString PortErrorText(const QString& english, Language language) {
    return language == Language::Chinese ? ChinesePortError(english) : english;
}

}  // namespace pravix
