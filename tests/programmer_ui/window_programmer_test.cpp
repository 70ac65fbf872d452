// The window on each programmer that takes commands, as a user works with it: a
// file loaded, 写 with 写后校验, and the log and the chip telling the same story.
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fake_ftdi.h"
#include "images/intel_hex_writer.h"
#include "port/ftdi/ftdi_cable.h"
#include "port/gpio/gpio_cable.h"
#include "tests/fakes/plugged_programmer.h"
#include "tests/programmer_ui/window_bench.h"

namespace pravix {
namespace {

using test::PluggedProgrammer;
using test::ProgrammerKind;

constexpr int kAtmega8 = 1;  // in StandardDevices()

std::vector<std::uint8_t> Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

class WindowOnProgrammer : public WindowBench {
protected:
    void SetUp() override {
        WriteLibrary(StandardDevices());
        const std::vector<std::uint8_t> code = Random(1000, 1);
        const std::vector<std::uint8_t> data = Random(512, 2);
        code_ = code;
        data_ = data;
        WriteFile("code.hex", FormatIntelHex(code));
        WriteFile("data.eep", FormatIntelHex(data));
    }

    // The window on `plugged`'s port, with the ATmega8 selected.
    void OpenOn(PluggedProgrammer& plugged) {
        opener = PortOpener();
        plugged.RegisterIn(opener);
        windowClock = &plugged.RunClock();
        Open(plugged.Port());
        window->SelectDevice(kAtmega8);
    }

    void WriteAndWait(const char* memoryButton, const char* file) {
        Choose(memoryButton, file);
        Click("writeButton");
        ASSERT_TRUE(WaitForIdle());
    }

    QStringList LastLines(int count) const {
        const QStringList lines = LogLines();
        return lines.mid(lines.size() - count);
    }

    std::vector<std::uint8_t> code_;
    std::vector<std::uint8_t> data_;
};

TEST_F(WindowOnProgrammer, WritesAndVerifiesTheFlashAndTheEepromThroughEachProgrammer) {
    for (const ProgrammerKind kind : test::kProgrammerKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        PluggedProgrammer plugged(kind, "ATmega8");
        OpenOn(plugged);
        ASSERT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
        // No parallel port was initialised: the log names the programmer.
        EXPECT_EQ(LogLines().mid(2, 2), (QStringList{QStringLiteral("打开编程器完成!"),
                                                     QStringLiteral("编程器: ") + QString::fromStdString(plugged.Port())}));

        WriteAndWait("flashButton", "code.hex");
        EXPECT_EQ(LastLines(2), (QStringList{QStringLiteral("写FLASH ROM(1000字节)...完成"),
                                             QStringLiteral("校验FLASH ROM数据...OK")}))
            << LogLines().join('\n').toStdString();
        WriteAndWait("eepromButton", "data.eep");
        EXPECT_EQ(LastLines(2), (QStringList{QStringLiteral("写EEPROM(512字节)...完成"),
                                             QStringLiteral("校验EEPROM数据...OK")}))
            << LogLines().join('\n').toStdString();
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

        const sim::SimChip& chip = plugged.Chip();
        EXPECT_TRUE(std::equal(code_.begin(), code_.end(), chip.Flash().begin()));
        EXPECT_TRUE(std::equal(data_.begin(), data_.end(), chip.Eeprom().begin()));
        window.reset();  // lets go of the programmer before it is unplugged
    }
}

// A programmer gone in the middle of the write, or one that never answered: the
// write ends in error, never 完成 or OK, and the window says why.
TEST_F(WindowOnProgrammer, AProgrammerThatStopsOrNeverAnswersEndsTheWriteInError) {
    struct FailureCase {
        const char* name;
        ProgrammerKind kind;
        std::function<void(PluggedProgrammer&)> fault;
        QString why;       // the start of the line after the write's
        QString box;       // the start of the one message box, empty for none
    };
    const FailureCase cases[] = {
        {"spidev gone mid-write", ProgrammerKind::Spi, [](PluggedProgrammer& p) { p.spi->Spi().goneFromCall = 40; },
         QStringLiteral("编程器通信失败("), QString()},
        {"silent Arduino", ProgrammerKind::Arduino, [](PluggedProgrammer& p) { p.arduino->Fault().silent = true; },
         QStringLiteral("没有器件应答"), QStringLiteral("打开编程器失败!\narduino:/dev/pts/")},
        {"USBasp unplugged mid-write", ProgrammerKind::Usbasp,
         [](PluggedProgrammer& p) { p.usbasp->unplugAfterRequests = 40; }, QStringLiteral("编程器通信失败("), QString()},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PluggedProgrammer plugged(c.kind, "ATmega8");
        c.fault(plugged);
        OpenOn(plugged);
        WriteAndWait("flashButton", "code.hex");
        const QStringList lines = LogLines();
        ASSERT_GE(lines.size(), 3);
        // No parallel port was initialised or refused an access.
        EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("初始化并口")));
        EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("并口访问")));
        EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("写FLASH ROM(1000字节)...出错")) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.back().startsWith(c.why)) << lines.back().toStdString();
        if (c.box.isEmpty()) {
            EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1);
            EXPECT_TRUE(dialogs.messages[0].startsWith(c.box)) << dialogs.messages[0].toStdString();
        }
        window.reset();
        dialogs = ScriptedDialogs();
    }
}

// A GPIO or FTDI cable that will not open is named as the cable it is, in the box
// and in the log.
TEST_F(WindowOnProgrammer, ACableThatWillNotOpenIsNamedAsOne) {
    fake_gpiod::ResetChips();
    fake_ftdi::Clear();
    RegisterGpioCable(opener);
    RegisterFtdiCable(opener);
    for (const char* port : {"gpio:/dev/gpiochip9", "ftdi:"}) {
        SCOPED_TRACE(port);
        Open(port);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("打开下载线失败!\n") + QString::fromUtf8(port)))
            << dialogs.messages[0].toStdString();
        EXPECT_TRUE(LogLines().contains(QStringLiteral("打开下载线失败!"))) << LogLines().join('\n').toStdString();
        window.reset();
        dialogs = ScriptedDialogs();
    }
}

}  // namespace
}  // namespace pravix
