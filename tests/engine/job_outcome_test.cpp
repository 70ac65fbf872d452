// A job reports success only for what it proved: data read from a chip that still
// answers at the end, a port that took every access, an erase that was sent.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/programmer.h"
#include "port/recording_port_io.h"
#include "sim/simulator.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/sim_bench.h"

namespace pravix::test {
namespace {

using Trace = std::vector<std::string>;

// Hands every note on, and strikes once at the `count`th note of `code`: a fault
// that comes in the middle of a stage, at a point the test can name.
class StrikeAt final : public NotificationTarget {
public:
    StrikeAt(RecordingTarget& inner, int code, int count, std::function<void()> strike)
        : inner_(inner), code_(code), count_(count), strike_(std::move(strike)) {}
    void Notify(const Note& note) override {
        inner_.Notify(note);
        if (note.code == code_ && ++seen_ == count_) strike_();
    }
    void FlashWindow() override { inner_.FlashWindow(); }

private:
    RecordingTarget& inner_;
    int code_;
    int count_;
    int seen_ = 0;
    std::function<void()> strike_;
};

// The log pieces of a trace, without the codes.
Trace LogPieces(const RecordingTarget& target) {
    Trace pieces;
    for (const std::string& piece : target.Trace())
        if (!piece.starts_with("NOTE_")) pieces.push_back(piece);
    return pieces;
}

class JobOutcome : public ::testing::Test {
protected:
    VirtualTime time;
};

TEST_F(JobOutcome, AReadFromAChipThatStoppedAnsweringFails) {
    struct Case {
        const char* name;
        const char* spec;
        std::uint32_t fid;
        std::uint32_t bits;
        int pullAtStep;  // 0 = never pulled
        Trace log;
    };
    const char* const kGoneFF = "没有器件应答(特征ID为FF,FF,FF), 请检查下载线和器件!\r\n";
    const Case cases[] = {
        {"cable pulled mid Flash read", "ATmega8", 4, JOB_READ_FLASH | JOB_VERIFY_FLASH, 300,
         {"读FLASH ROM(1024字节)...", "出错\r\n", kGoneFF}},
        {"cable pulled mid EEPROM read", "ATmega8", 4, JOB_READ_EEPROM, 20,
         {"读EEPROM(64字节)...", "出错\r\n", kGoneFF}},
        {"cable pulled mid 8051 read", "AT89S51", 0, JOB_READ_FLASH, 300,
         {"读FLASH ROM(1024字节)...", "出错\r\n", kGoneFF}},
        {"MISO floating", "none", 4, JOB_READ_FLASH, 0, {"读FLASH ROM(1024字节)...", "出错\r\n", kGoneFF}},
        {"MISO held low", "none,miso=low", 4, JOB_READ_EEPROM, 0,
         {"读EEPROM(64字节)...", "出错\r\n", "没有器件应答(特征ID为00,00,00), 请检查下载线和器件!\r\n"}},
        {"no chip for the settings", "none", 4, JOB_READ_SETTINGS, 0, {"读器件设置...", "失败\r\n", kGoneFF}},
        {"a chip that stays", "ATmega8", 4, JOB_READ_FLASH | JOB_READ_EEPROM | JOB_READ_SETTINGS, 0,
         {"读FLASH ROM(1024字节)...", "完成\r\n", "读EEPROM(64字节)...", "完成\r\n", "发现所读数据都等于0xFF!\r\n",
          "读器件设置...", "完成\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.spec, time.clock);
        const bool chip = bench.Cable().Chip() != nullptr;
        if (chip) bench.Chip().Flash()[1] = 0x42;
        const int stepCode = (c.bits & JOB_READ_FLASH) ? NOTE_FLASH_READ_STEP : NOTE_EEPROM_READ_STEP;
        StrikeAt strike(bench.target, stepCode, c.pullAtStep, [&bench] { bench.Cable().UnplugAfter(0); });
        bench.programmer.SetNotificationTarget(&strike);
        const auto device = MakeRecord(c.spec, c.fid, 1024, c.fid == 0 ? 0 : 64, c.fid == 0 ? "1E,51,06" : "1E,93,07");

        const bool succeeds = c.log.back() == "完成\r\n";
        EXPECT_EQ(bench.Run(c.bits, *device).ok, succeeds);
        EXPECT_EQ(LogPieces(bench.target), c.log);
        if (!succeeds) {
            EXPECT_EQ(bench.result.fault, JobFault::NoChip);
            // The window keeps its views as they were: no read was completed.
            EXPECT_TRUE(bench.target.WithCode(NOTE_FLASH_READ_END).empty());
            EXPECT_TRUE(bench.target.WithCode(NOTE_EEPROM_READ_END).empty());
            EXPECT_TRUE(bench.target.settingsSeen.empty());
        }
    }
}

// A port whose accesses are refused (a ppdev port taken away) reads as idle lines,
// so a stage that saw it proved nothing, however it looked.
TEST_F(JobOutcome, AStageDuringWhichThePortRefusedAccessesFails) {
    struct Case {
        const char* name;
        std::uint32_t bits;
        int failAtCode;  // 0 = failing before the job
        int failAtCount;
        Trace stage;  // the stage's title and its end
    };
    const Case cases[] = {
        {"from the start, read", JOB_READ_FLASH, 0, 0, {"读FLASH ROM(1024字节)...", "出错\r\n"}},
        {"mid Flash read", JOB_READ_FLASH, NOTE_FLASH_READ_STEP, 100, {"读FLASH ROM(1024字节)...", "出错\r\n"}},
        {"mid Flash write", JOB_WRITE_FLASH, NOTE_FLASH_WRITE_STEP, 3, {"写FLASH ROM(1024字节)...", "出错\r\n"}},
        {"mid EEPROM read", JOB_READ_EEPROM, NOTE_EEPROM_READ_STEP, 10, {"读EEPROM(64字节)...", "出错\r\n"}},
        {"from the start, erase", JOB_ERASE_FLASH, 0, 0, {"擦除器件...", "出错\r\n"}},
        {"from the start, settings", JOB_WRITE_SETTINGS, 0, 0, {"写器件设置...", "出错\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Programmer programmer{time.clock};
        RecordingTarget target;
        std::string error;
        PortOpenRequest request;
        request.clock = &programmer.clock();
        auto recorder = std::make_unique<RecordingPortIo>(sim::OpenSimulator("ATmega8", request, error));
        RecordingPortIo* port = recorder.get();
        programmer.Line().AttachIo(std::move(recorder));
        programmer.Line().cable = ReadCableConfig("/nonexistent/ispconfig.ini");
        programmer.Line().EnableLatches();
        // Only the failure is wanted of the recorder, not a trace of every access.
        StrikeAt strike(target, NOTE_FLASH_WRITE_STEP, 1, [port] { port->Clear(); });
        StrikeAt fail(target, c.failAtCode, c.failAtCount, [port] { port->SetFailing(true); });
        programmer.SetNotificationTarget(c.failAtCode == 0 ? &strike : &fail);
        if (c.failAtCode == 0) port->SetFailing(true);
        const auto device = MakeRecord("ATmega8", 4, 1024, 64, "1E,93,07");
        JobRequest job = Request(c.bits, *device);
        std::fill_n(job.flash.begin(), 1024, 0x00);

        const JobResult& result = RunToEnd(programmer, std::move(job));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.fault, JobFault::PortFailed);
        EXPECT_GT(result.refusedAccesses, 0u);
        EXPECT_EQ(target.flashes, 1);

        const Trace pieces = LogPieces(target);
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(Trace(pieces.begin(), pieces.begin() + 2), c.stage);
        EXPECT_TRUE(pieces[2].starts_with("并口访问失败(")) << pieces[2];
        EXPECT_TRUE(pieces[2].ends_with("次读写被拒绝)!\r\n")) << pieces[2];
    }
}

// Fuses that select a clock the board lacks stop the chip at its next reset: the
// write went through, but the chip that comes back answers nothing.
TEST_F(JobOutcome, ASettingsWriteThatLocksTheChipOutFailsAtItsReadBack) {
    Bench bench("ATmega8", time.clock);
    const auto device = MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07");
    bench.settingsValue = 0;  // every fuse unprogrammed: an external crystal
    EXPECT_FALSE(bench.Run(JOB_WRITE_SETTINGS | JOB_READ_SETTINGS, *device).ok);
    EXPECT_EQ(LogPieces(bench.target), (Trace{"写器件设置...", "完成\r\n",
                                              "没有器件应答(特征ID为FF,FF,FF), 请检查下载线和器件!\r\n"}));
    EXPECT_TRUE(bench.target.settingsSeen.empty());
    EXPECT_EQ(bench.result.fault, JobFault::NoChip);
}

// A chip keeps a settings bit it refuses: a programmed lock bit until an erase, and
// SPIEN, which the serial link cannot unprogram. The write goes out, but its
// read-back fails it and names the bits, in the log's language.
TEST_F(JobOutcome, ASettingsBitTheChipKeepsFailsTheWrite) {
    constexpr std::uint32_t kLb1 = 1u << 0;
    constexpr std::uint32_t kSpien = 1u << 19;
    struct Case {
        const char* name;
        std::uint8_t lockBits;
        std::uint32_t dropped;  // from the value the chip holds
        Language language;
        Trace log;
    };
    const Case cases[] = {
        {"a lock bit only an erase clears", 0xFE, kLb1, Language::Chinese,
         {"写器件设置...", "完成\r\n", "器件设置回读不符: 第0位 LB1\r\n"}},
        {"SPIEN", 0xFF, kSpien, Language::Chinese, {"写器件设置...", "完成\r\n", "器件设置回读不符: 第19位 SPIEN\r\n"}},
        {"SPIEN, in English", 0xFF, kSpien, Language::English,
         {"Writing device settings...", "done\r\n", "The settings read back differ: bit 19 SPIEN\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench("ATmega8", time.clock);
        bench.programmer.SetLanguage(c.language);
        auto device = MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07");
        device->options = "LB1,LB2,BLB01,BLB02,BLB11,BLB12,CKSEL0,CKSEL1,CKSEL2,CKSEL3,SUT0,SUT1,BODEN,BODLEVEL,"
                          "BOOTRST,BOOTSZ0,BOOTSZ1,EESAVE,CKOPT,SPIEN,WDTON,RSTDISBL";
        bench.Chip().SetLockBits(c.lockBits);
        ASSERT_TRUE(bench.Run(JOB_READ_SETTINGS, *device).ok);
        const std::uint32_t held = bench.result.settingsRead.value_or(0);
        ASSERT_NE(held & c.dropped, 0u);

        bench.settingsValue = held & ~c.dropped;
        EXPECT_FALSE(bench.Run(JOB_WRITE_SETTINGS | JOB_READ_SETTINGS, *device).ok);
        EXPECT_EQ(LogPieces(bench.target), c.log);
        EXPECT_EQ(bench.result.fault, JobFault::SettingsDiffer);
        EXPECT_EQ(bench.result.settingsRead, held);
        ASSERT_NE(bench.result.Stage(JOB_WRITE_SETTINGS), nullptr);
        EXPECT_EQ(bench.result.Stage(JOB_WRITE_SETTINGS)->end, StageEnd::Failed);
        // The window's settings panel shows what the chip holds.
        EXPECT_EQ(bench.target.settingsSeen, (std::vector<std::uint32_t>{held}));
    }
}

TEST_F(JobOutcome, AnEraseThatTheFamilyCannotSendFails) {
    struct Case {
        const char* chip;
        std::uint32_t fid;
        std::uint32_t bits;
        const char* end;
    };
    const Case cases[] = {
        {"AT89S51", 0, JOB_ERASE_EEPROM, "失败\r\n"},
        {"AT89S53", 1, JOB_ERASE_EEPROM, "失败\r\n"},
        // The chip erase was sent: the EEPROM part the family lacks takes nothing away.
        {"AT89S51", 0, JOB_ERASE_FLASH | JOB_ERASE_EEPROM, "完成\r\n"},
        {"AT89S8252", 2, JOB_ERASE_EEPROM, "完成\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.end);
        Bench bench(c.chip, time.clock);
        const auto device = MakeRecord(c.chip, c.fid, 4096, c.fid == 2 ? 2048 : 0, "");
        bench.Chip().Flash()[0] = 0x12;
        const bool erases = std::string(c.end) == "完成\r\n";
        EXPECT_EQ(bench.Run(c.bits, *device).ok, erases);
        EXPECT_EQ(LogPieces(bench.target), (Trace{"擦除器件...", c.end}));
        EXPECT_EQ(bench.Chip().Flash()[0], erases ? 0xFF : 0x12);
    }
}

}  // namespace
}  // namespace pravix::test
