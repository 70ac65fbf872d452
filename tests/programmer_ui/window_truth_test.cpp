#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "programmer_ui/last_file_dialog.h"
#include "programmer_ui/text_progress_bar.h"
#include "sim/sim_chip.h"
#include "tests/programmer_ui/window_bench.h"

namespace pravix {
namespace {

const QString kTitle = QStringLiteral("Pravix v1.5 [模拟]");
const QString kNobodyAnswers = QStringLiteral("没有器件应答(特征ID为FF,FF,FF), 请检查下载线和器件!");

// What the chip in the socket holds before a row runs.
struct ChipBefore {
    const char* name;
    bool lockedOut = false;  // RSTDISBL programmed: it never answers again
    // Flash and EEPROM bytes from address 0 (the rest erased).
    std::vector<std::uint8_t> flash;
    std::vector<std::uint8_t> eeprom;
    // Faults on the cable's option text ("stuck=0x80").
    const char* faults = "";
};

struct Row {
    const char* name;
    ChipBefore chip;
    int selected;  // library index: 0 AT89S51, 1 AT89S52, 2 ATmega8, 3 ATmega88
    // [PROG] settings, key and value.
    std::vector<std::pair<const char*, const char*>> settings;
    // Chosen with the File button before the clicks (nullptr: none).
    const char* flashFile = nullptr;
    const char* eepromFile = nullptr;
    bool eepromCurrent = false;  // the clicks act on the EEPROM
    std::vector<const char*> clicks;
    // Stop the last click's job after this many step notes (0: let it run).
    int stopAfterSteps = 0;

    // What the row must leave.
    QStringList lastLines;
    const char* message = nullptr;  // first line of the one message box, if any
    const char* device;             // the window's device afterwards
    QString caption;                // the bar's caption afterwards
    // The chip afterwards: as before when empty, else these Flash bytes from 0.
    std::vector<std::uint8_t> flashAfter;
    // The title showed progress marks during the job (so that its return is seen).
    bool marksDuringJob = false;
};

// Every row ends with the title the window started with, a caption that is empty or
// the last stage's end, and the chip (its state file) holding exactly what the log
// says was done to it.
class WindowTruth : public WindowBench {
protected:
    void SetUp() override {
        std::vector<DeviceRecord> devices = StandardDevices();
        WriteLibrary({MakeDevice("AT89S51", 0, 4096, 0, "LB1,LB2,LB3", "1E,51,06"), devices[0], devices[1],
                      MakeDevice("ATmega88", 4, 8192, 512, "LB1,LB2,CKSEL0", "1E,93,0A")});
        WriteFile("flash.hex", ":0400000001020304F2\n:00000001FF\n");
        WriteFile("data.eep", ":020000001122CB\n:00000001FF\n");
        std::string bytes(256, '\0');
        // No byte is 0xFF, so all 256 are written.
        for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i & 0x7F);
        WriteFile("ramp.bin", bytes);
    }

    std::string StatePath() { return PathOf("chip.state"); }

    void WriteChip(const ChipBefore& before) {
        std::unique_ptr<sim::SimChip> chip = sim::MakeChip(before.name, clock);
        ASSERT_NE(chip, nullptr);
        std::copy(before.flash.begin(), before.flash.end(), chip->Flash().begin());
        std::copy(before.eeprom.begin(), before.eeprom.end(), chip->Eeprom().begin());
        if (before.lockedOut) chip->SetFuses(chip->FuseLow(), chip->FuseHigh() & 0x7F, chip->FuseExtended());
        std::string error;
        ASSERT_TRUE(chip->SaveState(StatePath(), error)) << error;
    }

    std::unique_ptr<sim::SimChip> ReadChip(const char* name) {
        std::unique_ptr<sim::SimChip> chip = sim::MakeChip(name, clock);
        std::string error;
        EXPECT_TRUE(chip->LoadState(StatePath(), error)) << error;
        return chip;
    }

    void Choose(const char* memoryButton, const char* file) {
        Click(memoryButton);
        window->SetFileDialogRunner([this, file](LastFileDialog& dialog) {
            dialog.AcceptFile(QString::fromStdString(PathOf(file)));
            return dialog.result();
        });
        Click("fileButton");
    }

    // Clicks `id`; after `stopAfter` step notes of its job, clicks 停止.
    void ClickAndMaybeStop(const char* id, int stopAfter) {
        int steps = 0;
        const auto connection = QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int code) {
            const bool step = code == NOTE_FLASH_READ_STEP || code == NOTE_FLASH_WRITE_STEP ||
                              code == NOTE_EEPROM_READ_STEP || code == NOTE_EEPROM_WRITE_STEP;
            if (stopAfter > 0 && step && ++steps == stopAfter) Click("stopButton");
        });
        Click(id);
        const bool idle = WaitForIdle();
        QObject::disconnect(connection);
        ASSERT_TRUE(idle);
    }
};

TEST_F(WindowTruth, EveryJobEndsAsTheChipAndTheWindowSayIt) {
    const std::vector<std::uint8_t> program = {0x55, 0xAA, 0x12, 0x34};
    const std::vector<std::uint8_t> data = {0x66, 0x77};
    const ChipBefore locked{"ATmega8", true, program, data};
    const QString loaded = QStringLiteral("读入FLASH ROM文件:%1(4字节).").arg(QString::fromStdString(PathOf("flash.hex")));
    const Row rows[] = {
        // A locked-out chip answers nothing: no stage may say it did its work.
        {"locked out, erase", locked, 2, {}, nullptr, nullptr, false, {"eraseButton"}, 0,
         {QStringLiteral("擦除器件...出错"), kNobodyAnswers}, nullptr, "ATmega8", QString(), {}},
        {"locked out, write", locked, 2, {}, "flash.hex", nullptr, false, {"writeButton"}, 0,
         {QStringLiteral("写FLASH ROM(4字节)...出错"), kNobodyAnswers}, nullptr, "ATmega8", QString(), {}},
        {"locked out, read", locked, 2, {}, nullptr, nullptr, false, {"readButton"}, 0,
         {QStringLiteral("读FLASH ROM(8192字节)...出错"), kNobodyAnswers}, nullptr, "ATmega8", QString(), {}},
        {"locked out, verify", locked, 2, {}, "flash.hex", nullptr, false, {"verifyButton"}, 0,
         {QStringLiteral("读FLASH ROM(8192字节)...出错"), kNobodyAnswers}, nullptr, "ATmega8", QString(), {}},
        {"locked out, settings read", locked, 2, {}, nullptr, nullptr, false, {"readSettingsButton"}, 0,
         {QStringLiteral("读器件设置...失败"), kNobodyAnswers}, nullptr, "ATmega8", QString(), {}},

        // Nothing loaded: an image nobody filled is erased memory, not data.
        {"nothing loaded, write Flash", {"ATmega8", false, program, data}, 2, {}, nullptr, nullptr, false,
         {"writeButton"}, 0, {}, "请先打开FLASH ROM文件.", "ATmega8", QString(), {}},
        {"nothing loaded, write EEPROM", {"ATmega8", false, program, data}, 2, {}, nullptr, nullptr, true,
         {"writeButton"}, 0, {}, "请先打开EEPROM文件.", "ATmega8", QString(), {}},
        // A verify against erased memory would pass on a blank chip.
        {"nothing loaded, verify Flash", {"ATmega8", false, {}, data}, 2, {}, nullptr, nullptr, false,
         {"verifyButton"}, 0, {}, "请先打开FLASH ROM文件.", "ATmega8", QString(), {}},
        {"nothing loaded, verify EEPROM", {"ATmega8", false, program, {}}, 2, {}, nullptr, nullptr, true,
         {"verifyButton"}, 0, {}, "请先打开EEPROM文件.", "ATmega8", QString(), {}},
        {"nothing loaded, the cycle without its EEPROM file step", {"ATmega8", false, program, data}, 2,
         {{"open eeprom", "0"}}, "flash.hex", nullptr, false, {"autoButton"}, 0,
         {loaded}, "请先打开EEPROM文件.", "ATmega8", QString(), {}},

        // Detection's device is the one the next job works on.
        {"another device of the family, then a read", {"AT89S52", false, program, {}}, 0, {}, nullptr, nullptr, false,
         {"detectButton", "readButton"}, 0,
         {QStringLiteral("已选择检测到的器件: AT89S52"), QStringLiteral("读FLASH ROM(8192字节)...完成")}, nullptr,
         "AT89S52", QStringLiteral("1FFF/1FFF"), {}},
        {"a device of another family, then a read", {"ATmega8", false, program, {}}, 0, {}, nullptr, nullptr, false,
         {"detectButton", "readButton"}, 0,
         {QStringLiteral("已选择检测到的器件: ATmega8"), QStringLiteral("读FLASH ROM(8192字节)...完成")}, nullptr,
         "ATmega8", QStringLiteral("1FFF/1FFF"), {}},

        // Found, but the job stopped: the marks were made for the device selected.
        {"the cycle's settings write on another device", {"ATmega8", false, program, data}, 3,
         {{"open flash", "0"}, {"open eeprom", "0"}, {"erase flash", "0"}, {"erase eeprom", "0"}, {"write flash", "0"},
          {"write eeprom", "0"}, {"check flash", "0"}, {"check eeprom", "0"}, {"write op", "1"}},
         nullptr, nullptr, false, {"autoButton"}, 0,
         {QStringLiteral("检测到的器件ATmega8不是所选器件ATmega88, 为ATmega88设定的器件设置不能写入!"),
          QStringLiteral("已选择检测到的器件: ATmega8")},
         nullptr, "ATmega8", QString(), {}},

        // However a job ends, the title comes back and no caption is left half-way.
        {"stopped mid-read", {"AT89S52", false, program, {}}, 1, {}, nullptr, nullptr, false, {"readButton"}, 0x1000,
         {QStringLiteral("读FLASH ROM(8192字节)..."), QStringLiteral("操作已取消")}, nullptr, "AT89S52", QString(), {},
         true},
        {"a byte that never programs, mid-write", {"AT89S52", false, {}, {}, ",stuck=0x80"}, 1, {}, "ramp.bin",
         nullptr, false, {"writeButton"}, 0, {QStringLiteral("写FLASH ROM(256字节)...出错")}, nullptr, "AT89S52",
         QString(), {0x00, 0x01, 0x02}, true},
        // 写 reads back what it wrote, unless 写后校验 is off.
        {"a write, read back", {"ATmega8", false, {}, {}}, 2, {}, "flash.hex", nullptr, false, {"writeButton"}, 0,
         {QStringLiteral("写FLASH ROM(4字节)...完成"), QStringLiteral("校验FLASH ROM数据...OK")}, nullptr, "ATmega8",
         QStringLiteral("0003/0003"), {0x01, 0x02, 0x03, 0x04}},
        {"a write with 写后校验 off", {"ATmega8", false, {}, {}}, 2, {{"verify after write", "0"}}, "flash.hex",
         nullptr, false, {"writeButton"}, 0, {loaded, QStringLiteral("写FLASH ROM(4字节)...完成")}, nullptr,
         "ATmega8", QStringLiteral("0003/0003"), {0x01, 0x02, 0x03, 0x04}},
        {"an EEPROM write ends at its last address", {"ATmega8", false, {}, data}, 2, {}, nullptr, "data.eep", true,
         {"writeButton"}, 0, {QStringLiteral("写EEPROM(512字节)...完成"), QStringLiteral("校验EEPROM数据...OK")},
         nullptr, "ATmega8", QStringLiteral("01FF/01FF"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(PathOf("setting.ini").c_str());
        for (const auto& [key, value] : row.settings) WriteSetting("PROG", key, value);
        WriteChip(row.chip);
        const std::unique_ptr<sim::SimChip> before = ReadChip(row.chip.name);
        Open(std::string("sim:") + row.chip.name + ",state=" + StatePath() + row.chip.faults);
        window->SelectDevice(row.selected);
        if (row.flashFile != nullptr) Choose("flashButton", row.flashFile);
        if (row.eepromFile != nullptr) Choose("eepromButton", row.eepromFile);
        Click(row.eepromCurrent ? "eepromButton" : "flashButton");
        dialogs.messages.clear();
        // Captions seen during the jobs: none passes its stage's end.
        auto* bar = Find<TextProgressBar>("progressBar");
        QStringList pastTheEnd;
        bool marks = false;
        QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int) {
            marks = marks || window->windowTitle().startsWith(QLatin1Char('|'));
            const QStringList parts = bar->Caption().split(QLatin1Char('/'));
            if (parts.size() == 2 && parts[0].toInt(nullptr, 16) > parts[1].toInt(nullptr, 16)) {
                pastTheEnd << bar->Caption();
            }
        });
        for (std::size_t i = 0; i < row.clicks.size(); ++i) {
            ClickAndMaybeStop(row.clicks[i], i + 1 == row.clicks.size() ? row.stopAfterSteps : 0);
        }

        const QStringList lines = LogLines();
        EXPECT_EQ(lines.mid(lines.size() - row.lastLines.size()), row.lastLines) << lines.join('\n').toStdString();
        if (row.message != nullptr) {
            ASSERT_EQ(dialogs.messages.size(), 1);
            EXPECT_EQ(dialogs.messages[0].split(QLatin1Char('\n')).front(), QString::fromUtf8(row.message));
        } else {
            EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
        }
        ASSERT_NE(window->SelectedDevice(), nullptr);
        EXPECT_EQ(window->SelectedDevice()->name, row.device);
        // The job's end puts back the title, with the loaded Flash file's name if any.
        const QString flashName = QFileInfo(QString::fromStdString(window->FlashPath())).fileName();
        EXPECT_TRUE(window->windowTitle() == kTitle ||
                    window->windowTitle() == QStringLiteral("Pravix v1.5 - %1 [模拟]").arg(flashName))
            << window->windowTitle().toStdString();
        if (row.marksDuringJob) {
            EXPECT_TRUE(marks);
        }
        EXPECT_EQ(bar->Caption(), row.caption);
        if (!row.caption.isEmpty()) {
            EXPECT_EQ(bar->DrawnText(), row.caption + QStringLiteral("\n100%"));
        }
        EXPECT_TRUE(pastTheEnd.isEmpty()) << pastTheEnd.join(' ').toStdString();

        window.reset();  // closes the port: the chip goes to its state file
        const std::unique_ptr<sim::SimChip> after = ReadChip(row.chip.name);
        if (row.flashAfter.empty()) {
            EXPECT_EQ(after->Flash(), before->Flash());
        } else {
            for (std::size_t a = 0; a < row.flashAfter.size(); ++a) {
                EXPECT_EQ(after->Flash()[a], row.flashAfter[a]) << a;
            }
        }
        if (!row.eepromCurrent || row.eepromFile == nullptr) {
            EXPECT_EQ(after->Eeprom(), before->Eeprom());
        } else {
            EXPECT_EQ(after->Eeprom()[0], 0x11);
            EXPECT_EQ(after->Eeprom()[1], 0x22);
        }
        EXPECT_EQ(after->FuseHigh(), before->FuseHigh());
        dialogs = ScriptedDialogs();
    }
}

}  // namespace
}  // namespace pravix
