#include "port/parallel_port.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "port/port_backends.h"
#include "test_support.h"

namespace pravix {
namespace {

using testing::AttachRecorder;
using testing::MessageRecorder;
using Access = RecordingPortIo::Access;
constexpr auto kData = PortRegister::Data;
constexpr auto kStatus = PortRegister::Status;
constexpr auto kControl = PortRegister::Control;

Access W(PortRegister reg, std::uint8_t value) { return {true, reg, value}; }
Access R(PortRegister reg, std::uint8_t value) { return {false, reg, value}; }

TEST(ParallelPort, DataPinsSetTheirBitInTheDataShadow) {
    ParallelPort port;
    RecordingPortIo& io = AttachRecorder(port);
    EXPECT_TRUE(port.SetPinHigh(2));
    EXPECT_TRUE(port.SetPinHigh(3));
    EXPECT_TRUE(port.SetPinHigh(9));
    EXPECT_TRUE(port.SetPinLow(2));
    EXPECT_EQ(io.Accesses(), (std::vector<Access>{W(kData, 0x01), W(kData, 0x03),
                                                  W(kData, 0x83), W(kData, 0x82)}));
}

TEST(ParallelPort, WritesEachControlPinWithItsInversion) {
    struct Case {
        const char* name;
        int pin;
        int level;
        std::uint8_t written;  // from a control shadow of 0
    };
    const Case cases[] = {
        {"pin 1 high clears strobe", 1, 1, 0x00},   {"pin 1 low sets strobe", 1, 0, 0x01},
        {"pin 14 high clears feed", 14, 1, 0x00},   {"pin 14 low sets feed", 14, 0, 0x02},
        {"pin 16 high sets init", 16, 1, 0x04},     {"pin 16 low clears init", 16, 0, 0x00},
        {"pin 17 high clears select", 17, 1, 0x00}, {"pin 17 low sets select", 17, 0, 0x08},
        {"any non-zero level is high", 16, 0x40, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParallelPort port;
        RecordingPortIo& io = AttachRecorder(port);
        EXPECT_TRUE(port.SetPin(c.pin, c.level));
        EXPECT_EQ(io.Accesses(), std::vector<Access>{W(kControl, c.written)});
        EXPECT_EQ(port.ControlShadow(), c.written);
    }
}

TEST(ParallelPort, StrobeHighThenLowWritesZeroThenOne) {
    ParallelPort port;
    RecordingPortIo& io = AttachRecorder(port);
    port.SetPinHigh(1);
    port.SetPinLow(1);
    EXPECT_EQ(io.Writes(kControl), (std::vector<std::uint8_t>{0x00, 0x01}));
}

TEST(ParallelPort, RefusesInputPinsAndNumbersOutsideTheConnectorWithoutTouchingAnything) {
    ParallelPort port;
    RecordingPortIo& io = AttachRecorder(port);
    port.WriteData(0x5A);
    port.WriteControl(0x05);
    io.Clear();
    for (int pin : {0, 10, 11, 12, 13, 15, 18, 25, -1}) {
        SCOPED_TRACE(pin);
        EXPECT_FALSE(port.SetPinHigh(pin));
        EXPECT_FALSE(port.SetPinLow(pin));
        EXPECT_FALSE(port.SetPin(pin, 1));
    }
    for (int pin : {0, 18, 25, -1}) EXPECT_EQ(port.GetPin(pin), 0);
    EXPECT_TRUE(io.Accesses().empty()) << io.Trace();
    EXPECT_EQ(port.DataShadow(), 0x5A);
    EXPECT_EQ(port.ControlShadow(), 0x05);
}

TEST(ParallelPort, ReadsEachInputPinWithItsInversion) {
    struct Case {
        const char* name;
        int pin;
        PortRegister reg;
        std::uint8_t read;
        int level;
    };
    const Case cases[] = {
        {"busy is inverted: 0 reads high", 11, kStatus, 0x00, 1},
        {"busy bit set reads low", 11, kStatus, 0xC0, 0},
        {"acknowledge clear reads 0", 10, kStatus, 0x00, 0},
        {"acknowledge returns its mask", 10, kStatus, 0xC0, 0x40},
        {"paper end returns its mask", 12, kStatus, 0xFF, 0x20},
        {"select returns its mask", 13, kStatus, 0x10, 0x10},
        {"error returns its mask", 15, kStatus, 0x08, 0x08},
        {"error ignores the other bits", 15, kStatus, 0xF7, 0},
        {"data 7 returns its mask, not 1", 9, kData, 0xFF, 0x80},
        {"data 1 returns its mask", 3, kData, 0x02, 0x02},
        {"strobe is inverted", 1, kControl, 0x00, 1},
        {"strobe bit set reads low", 1, kControl, 0x01, 0},
        {"auto feed is inverted", 14, kControl, 0xC4, 1},
        {"init returns its mask", 16, kControl, 0x04, 0x04},
        {"select in is inverted", 17, kControl, 0x08, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParallelPort port;
        RecordingPortIo& io = AttachRecorder(port);
        io.SetReadValue(c.reg, c.read);
        EXPECT_EQ(port.GetPin(c.pin), c.level);
        EXPECT_EQ(io.Accesses(), std::vector<Access>{R(c.reg, c.read)});
    }
}

TEST(ParallelPort, AControlPinReadKeepsAllEightBitsForTheNextWrite) {
    ParallelPort port;
    RecordingPortIo& io = AttachRecorder(port);
    io.SetReadValue(kControl, 0xC4);
    EXPECT_EQ(port.GetPin(14), 1);
    EXPECT_EQ(port.ControlShadow(), 0xC4);
    port.SetPinLow(1);
    EXPECT_EQ(io.Writes(kControl), std::vector<std::uint8_t>{0xC5});
}

TEST(ParallelPort, ADataPinReadReplacesTheDataShadow) {
    ParallelPort port;
    RecordingPortIo& io = AttachRecorder(port);
    port.SetPinHigh(2);
    io.SetReadValue(kData, 0xF0);
    EXPECT_EQ(port.GetPin(2), 0);
    port.SetPinHigh(3);
    EXPECT_EQ(io.Writes(kData), (std::vector<std::uint8_t>{0x01, 0xF2}));
}

TEST(ParallelPort, AStatusPinReadKeepsTheStatusCopyOnly) {
    ParallelPort port;
    RecordingPortIo& io = AttachRecorder(port);
    io.SetReadValue(kStatus, 0x78);
    port.GetPin(15);
    EXPECT_EQ(port.StatusCopy(), 0x78);
    EXPECT_EQ(port.DataShadow(), 0);
    EXPECT_EQ(port.ControlShadow(), 0);
}

TEST(ParallelPort, RegisterOperationsAccessTheirRegisterOnceAndKeepWhatTheySaw) {
    ParallelPort port;
    RecordingPortIo& io = AttachRecorder(port);
    io.ScriptReads(kData, {0x12});
    io.ScriptReads(kStatus, {0x34});
    io.ScriptReads(kControl, {0x56});
    EXPECT_EQ(port.ReadData(), 0x12);
    EXPECT_EQ(port.ReadStatus(), 0x34);
    EXPECT_EQ(port.ReadControl(), 0x56);
    port.WriteData(0x9A);
    port.WriteControl(0x0B);
    EXPECT_EQ(io.Accesses(), (std::vector<Access>{R(kData, 0x12), R(kStatus, 0x34),
                                                  R(kControl, 0x56), W(kData, 0x9A),
                                                  W(kControl, 0x0B)}));
    EXPECT_EQ(port.StatusCopy(), 0x34);
    EXPECT_EQ(port.DataShadow(), 0x9A);
    EXPECT_EQ(port.ControlShadow(), 0x0B);
}

// The simulated cable is the only backend every machine has; these tests put a
// recorder behind "sim:" so that the open itself is what they see.
PortOpener RecorderOpener(PortOpener::Factory factory) {
    PortOpener opener;
    opener.Register("sim", PortKind::Simulated, std::move(factory));
    return opener;
}

std::unique_ptr<PortIo> AnyRecorder(std::string_view, const PortOpenRequest&, std::string&) {
    return std::make_unique<RecordingPortIo>();
}

TEST(ParallelPort, OpenPortTakesTheRegisterAddressesFromTheBase) {
    const PortOpener opener = RecorderOpener(AnyRecorder);
    ParallelPort port;
    port.SetPortOpener(opener);
    port.SetDeviceSpec("sim:AT89S52");
    ASSERT_TRUE(port.OpenPort(888));
    EXPECT_EQ(port.DataAddress(), 888);
    EXPECT_EQ(port.StatusAddress(), 889);
    EXPECT_EQ(port.ControlAddress(), 890);
}

TEST(ParallelPort, OpenPortHandsTheSimulatorTheNameAfterThePrefix) {
    std::string asked;
    const PortOpener opener =
        RecorderOpener([&asked](std::string_view name, const PortOpenRequest&, std::string&) {
            asked = name;
            return std::make_unique<RecordingPortIo>();
        });
    ParallelPort port;
    port.SetPortOpener(opener);
    port.SetDeviceSpec("sim:ATmega8");
    EXPECT_TRUE(port.OpenPort(0x378));
    EXPECT_EQ(asked, "ATmega8");
    EXPECT_EQ(port.OpenError(), "");
}

TEST(ParallelPort, OpenPortSaysWhatItOpened) {
    const PortOpener opener = RecorderOpener(AnyRecorder);
    ParallelPort port;
    port.SetPortOpener(opener);
    port.SetDeviceSpec("sim:ATmega8,state=a.sim");
    ASSERT_TRUE(port.OpenPort(0x378));
    EXPECT_EQ(port.OpenedKind(), PortKind::Simulated);
    EXPECT_EQ(port.OpenedDevice(), "sim:ATmega8,state=a.sim");
    port.AttachIo(std::make_unique<RecordingPortIo>());
    EXPECT_EQ(port.OpenedKind(), PortKind::None) << "an attached port is no backend the opener chose";
}

TEST(ParallelPort, AFailedOpenSaysWhatWasTriedAndLeavesAPortThatReadsFF) {
    struct Case {
        const char* name;
        const char* spec;
        std::uint16_t base;
        const char* mentioned;  // the device and the reason a user can act on
    };
    const Case cases[] = {
        {"simulator without that device", "sim:NoSuchChip", 0x378, "sim:NoSuchChip"},
        {"missing ppdev device", "/dev/no-such-parport", 0x378, "/dev/no-such-parport: no such device"},
        {"not a parallel port", "/dev/null", 0x378, "/dev/null: not a parallel port device"},
        {"direct I/O beyond the port space", "io", 0xFFFF, "direct I/O at 0xFFFF"},
        {"unknown setting", "lpt1", 0x378, "lpt1"},
    };
    const PortOpener opener = RecorderOpener([](std::string_view, const PortOpenRequest&, std::string& error) {
        error = "no such simulated device";
        return std::unique_ptr<PortIo>();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder sink;
        ParallelPort port;
        port.UseMessageSink(sink);
        port.SetPortOpener(opener);
        port.SetDeviceSpec(c.spec);
        EXPECT_FALSE(port.OpenPort(c.base));
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].rfind("初始化并口I/O失败!", 0), 0u) << sink.messages[0];
        EXPECT_NE(sink.messages[0].find(c.mentioned), std::string::npos) << sink.messages[0];
        EXPECT_NE(port.OpenError().find(c.mentioned), std::string::npos);
        EXPECT_EQ(port.OpenedKind(), PortKind::None);
        EXPECT_EQ(port.ReadStatus(), 0xFF);
        EXPECT_EQ(port.GetPin(15), 0x08);
        EXPECT_TRUE(port.SetPinHigh(2));  // still usable; the write is lost
    }
}

// A cable or a programmer that will not open is not called a parallel port, in
// either language; the simulated cable stands for one.
TEST(ParallelPort, ACableOrProgrammerThatWillNotOpenIsNamedAsOne) {
    struct Case {
        const char* prefix;
        PortKind kind;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {"gpio", PortKind::Gpio, "打开下载线失败!", "The download cable could not be opened!"},
        {"ftdi", PortKind::Ftdi, "打开下载线失败!", "The download cable could not be opened!"},
        {"spi", PortKind::Spi, "打开编程器失败!", "The programmer could not be opened!"},
        {"arduino", PortKind::Arduino, "打开编程器失败!", "The programmer could not be opened!"},
        {"usbasp", PortKind::Usbasp, "打开编程器失败!", "The programmer could not be opened!"},
        {"sim", PortKind::Simulated, "初始化并口I/O失败!", "The parallel port I/O could not be initialised!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        PortOpener opener;
        opener.Register(c.prefix, c.kind, [](std::string_view, const PortOpenRequest&, std::string& error) {
            error = "not there";
            return std::unique_ptr<PortIo>();
        });
        for (const auto& [language, text] :
             {std::pair{Language::Chinese, c.chinese}, std::pair{Language::English, c.english}}) {
            MessageRecorder sink(language);
            ParallelPort port;
            port.UseMessageSink(sink);
            port.SetPortOpener(opener);
            port.SetDeviceSpec(std::string(c.prefix) + ":x");
            EXPECT_FALSE(port.OpenPort(0x378));
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0], std::string(text) + "\n" + c.prefix + ":x: not there");
        }
    }
}

TEST(ParallelPort, AProgramWithoutTheSimulatorSaysSo) {
    MessageRecorder sink;
    ParallelPort port;
    port.UseMessageSink(sink);
    port.SetDeviceSpec("sim:AT89S52");
    EXPECT_FALSE(port.OpenPort(0x378));
    EXPECT_NE(port.OpenError().find("no simulated cable"), std::string::npos);
}

TEST(PortOpener, HandsEachPrefixedDeviceToItsOwnBackend) {
    struct Opened {
        std::string prefix;
        std::string rest;
        std::uint16_t base;
        const CableConfig* cable;
    };
    std::vector<Opened> opened;
    PortOpener opener;
    for (const char* prefix : {"sim", "gpio"}) {
        opener.Register(prefix, prefix == std::string("sim") ? PortKind::Simulated : PortKind::Gpio,
                        [&opened, prefix](std::string_view rest, const PortOpenRequest& request, std::string&) {
                            opened.push_back({prefix, std::string(rest), request.base, request.cable});
                            return std::make_unique<RecordingPortIo>();
                        });
    }
    const CableConfig cable;
    PortOpenRequest request;
    request.base = 0x278;
    request.cable = &cable;
    std::string error;
    const OpenedPort gpio = opener.Open("gpio:gpiochip0,lines=a:b", request, error);
    ASSERT_NE(gpio.io, nullptr) << error;
    EXPECT_EQ(gpio.kind, PortKind::Gpio);
    EXPECT_EQ(gpio.description, "gpio:gpiochip0,lines=a:b");
    const OpenedPort sim = opener.Open("sim:ATmega8", request, error);
    EXPECT_EQ(sim.kind, PortKind::Simulated);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].prefix, "gpio");
    EXPECT_EQ(opened[0].rest, "gpiochip0,lines=a:b") << "only the first colon ends the prefix";
    EXPECT_EQ(opened[0].base, 0x278);
    EXPECT_EQ(opened[0].cable, &cable);
    EXPECT_EQ(opened[1].prefix, "sim");
    EXPECT_EQ(opened[1].rest, "ATmega8");
    EXPECT_TRUE(opener.Handles("gpio:x"));
    EXPECT_TRUE(opener.Handles("/dev/parport1"));
    EXPECT_FALSE(opener.Handles("ftdi:x"));
}

TEST(PortOpener, AnUnknownDeviceListsWhatThisProgramCanOpen) {
    PortOpener opener;
    std::string error;
    EXPECT_EQ(opener.Open("lpt1", {}, error).io, nullptr);
    EXPECT_EQ(error, "unknown port device \"lpt1\" (use a /dev/parportN path, \"io\" or nothing)");
    opener.Register("sim", PortKind::Simulated, AnyRecorder);
    EXPECT_EQ(opener.Open("ftdi:0", {}, error).io, nullptr);
    EXPECT_EQ(error, "unknown port device \"ftdi:0\" (use a /dev/parportN path, \"io\", \"sim:NAME\" or nothing)");
    // A backend that cannot say why still names the device it was asked for.
    opener.Register("sim", PortKind::Simulated,
                    [](std::string_view, const PortOpenRequest&, std::string&) { return std::unique_ptr<PortIo>(); });
    EXPECT_EQ(opener.Open("sim:x", {}, error).io, nullptr);
    EXPECT_EQ(error, "sim:x: the port could not be opened");
}

TEST(ParallelPort, AutomaticChoiceTriesPpdevThenDirectIoAndNamesBoth) {
    MessageRecorder sink;
    ParallelPort port;
    port.UseMessageSink(sink);
    // No process may use port I/O beyond the last address, so only ppdev can succeed.
    if (port.OpenPort(0xFFFF)) GTEST_SKIP() << "this machine has a usable /dev/parport0";
    EXPECT_NE(port.OpenError().find("/dev/parport0"), std::string::npos) << port.OpenError();
    EXPECT_NE(port.OpenError().find("direct I/O at 0xFFFF"), std::string::npos) << port.OpenError();
    EXPECT_EQ(sink.messages.size(), 1u);
}

TEST(ParallelPort, DirectIoWithoutTheRightSaysWhatItNeeds) {
    MessageRecorder sink;
    ParallelPort port;
    port.UseMessageSink(sink);
    port.SetDeviceSpec("io");
    if (port.OpenPort(0x378)) GTEST_SKIP() << "this process may use port I/O";
    // Why depends on the machine (no root, a locked-down kernel, a sandbox), but the
    // user learns which address was tried and a reason after it.
    EXPECT_EQ(port.OpenError().rfind("direct I/O at 0x378: ", 0), 0u) << port.OpenError();
    EXPECT_GT(port.OpenError().size(), std::string("direct I/O at 0x378: ").size() + 10);
}

TEST(ParallelPort, ADeviceWithoutAccessRightsPointsAtTheLpGroup) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may open any file";
    const std::string path = ::testing::TempDir() + "parport_without_rights";
    std::ofstream(path) << "";
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    MessageRecorder sink;
    ParallelPort port;
    port.UseMessageSink(sink);
    port.SetDeviceSpec(path);
    EXPECT_FALSE(port.OpenPort(0x378));
    EXPECT_NE(port.OpenError().find("permission denied"), std::string::npos) << port.OpenError();
    EXPECT_NE(port.OpenError().find("group lp"), std::string::npos) << port.OpenError();
    std::remove(path.c_str());
}

}  // namespace
}  // namespace pravix
