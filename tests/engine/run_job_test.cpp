// The operation sequence, driven through an algorithm that records what it is asked
// to do. End-to-end runs on the simulated chips are in end_to_end_test.cpp.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/programmer.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/fake_algorithm.h"

namespace pravix::test {
namespace {

using Calls = std::vector<std::string>;
using Trace = std::vector<std::string>;

class JobOnFakeChip : public ::testing::Test, public JobData {
protected:
    JobOnFakeChip() {
        programmer.SetNotificationTarget(&target);
        programmer.SetSoundPlayer(&sound);
        fake = Install(3, 1, 3);
        device = MakeRecord("FAKE", 3, 256, 64, "1E,93,07");
    }

    FakeAlgorithm* Install(std::uint8_t family, std::int32_t step, std::int32_t signatureBytes) {
        auto algorithm = std::make_unique<FakeAlgorithm>(family, step, signatureBytes);
        FakeAlgorithm* raw = algorithm.get();
        programmer.UseAlgorithm(std::move(algorithm));
        return raw;
    }

    const JobResult& Run(std::uint32_t bits) { return Run(bits, *device); }
    const JobResult& Run(std::uint32_t bits, const DeviceRecord& record) {
        const JobResult& result = RunToEnd(programmer, For(bits, record));
        EXPECT_FALSE(programmer.Busy());
        return result;
    }

    // The calls of the job's framing and of its stages, without the framing.
    Calls StageCalls() const {
        Calls calls = fake->calls;
        // Begin: leave, enter. End: leave.
        EXPECT_GE(calls.size(), 3u);
        return Calls(calls.begin() + 2, calls.end() - 1);
    }

    void FillFlashImage(std::int32_t count, std::uint8_t first) {
        for (std::int32_t i = 0; i < count; ++i)
            flash[i] = static_cast<std::uint8_t>(first + i);
    }

    VirtualTime time;
    Programmer programmer{time.clock};
    RecordingTarget target;
    RecordingSound sound;
    FakeAlgorithm* fake = nullptr;
    std::unique_ptr<DeviceRecord> device;
};

const std::vector<std::string> kSuccessTones = {"2000Hz 30ms", "2000Hz 30ms", "2000Hz 30ms"};
const std::vector<std::string> kFailureTone = {"410Hz 150ms"};

TEST_F(JobOnFakeChip, RunsTheStagesInTheirFixedOrderWhateverBitsAreSet) {
    FillFlashImage(2, 0x10);
    eeprom[0] = 0x55;
    device->eepromSize = 2;
    fake->settings = 5;
    settingsValue = 9;
    ASSERT_TRUE(Run(0x7FE).ok);

    EXPECT_EQ(fake->calls,
              (Calls{"leave", "enter",                                // begin
                     "erase", "erase eeprom",                         // one erase stage
                     "leave", "enter", "write flash 0", "write flash 1",
                     // read Flash: what the lock bits allow, then who answers
                     "leave", "enter", "read settings", "signature",
                     "leave", "enter", "write eeprom 0", "write eeprom 1",
                     "leave", "enter", "read settings", "signature",  // read EEPROM
                     "leave", "enter", "write settings 9", "leave",
                     "leave", "enter", "read settings", "signature",
                     "leave"}));                                      // end
    EXPECT_EQ(target.Trace(),
              (Trace{"NOTE_JOB_BEGIN", "擦除器件...", "完成\r\n",
                     "写FLASH ROM(2字节)...", "NOTE_FLASH_WRITE_BEGIN", "完成\r\n", "NOTE_FLASH_WRITE_END",
                     "读FLASH ROM(2字节)...", "NOTE_FLASH_READ_BEGIN", "完成\r\n", "NOTE_FLASH_READ_END",
                     "校验FLASH ROM数据...", "OK\r\n",
                     "写EEPROM(2字节)...", "NOTE_EEPROM_WRITE_BEGIN", "完成\r\n", "NOTE_EEPROM_WRITE_END",
                     "读EEPROM(2字节)...", "NOTE_EEPROM_READ_BEGIN", "完成\r\n", "NOTE_EEPROM_READ_END",
                     "校验EEPROM数据...", "OK\r\n",
                     "写器件设置...", "完成\r\n", "NOTE_SETTINGS_READ", "NOTE_JOB_END"}));
    EXPECT_EQ(target.settingsSeen, (std::vector<std::uint32_t>{9}));
    EXPECT_EQ(sound.played, kSuccessTones);
    EXPECT_EQ(target.flashes, 0);
}

TEST_F(JobOnFakeChip, AJobOfNoBitsOnlyFramesAndFails) {
    EXPECT_FALSE(Run(0).ok);
    EXPECT_EQ(fake->calls, (Calls{"leave", "enter", "leave"}));
    EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "NOTE_JOB_END"}));
    EXPECT_EQ(sound.played, kFailureTone);
    EXPECT_EQ(target.flashes, 1);
}

TEST_F(JobOnFakeChip, WithoutSoundAFailureStillFlashesAndASuccessIsQuiet) {
    programmer.Configure({0, true, false});
    EXPECT_FALSE(Run(0).ok);
    EXPECT_TRUE(sound.played.empty());
    EXPECT_EQ(target.flashes, 1);

    target.Clear();
    EXPECT_TRUE(Run(JOB_ERASE_FLASH).ok);
    EXPECT_TRUE(sound.played.empty());
    EXPECT_EQ(target.flashes, 0);
}

// The tones' pauses are worth waiting for only where the tones can be heard: a job
// of the command line, with no player, ends at once.
TEST_F(JobOnFakeChip, WithNoPlayerTheEndSignalTakesNoTime) {
    programmer.SetSoundPlayer(nullptr);
    // A job of no bits does nothing between its framing and its end signal.
    std::int64_t start = time.clock.NowMicroseconds();
    EXPECT_TRUE(Run(JOB_ERASE_FLASH).ok);
    EXPECT_FALSE(Run(0).ok);
    const std::int64_t silent = time.clock.NowMicroseconds() - start;
    EXPECT_EQ(time.clock.SleepCalls(), 0);
    EXPECT_EQ(target.flashes, 1);

    programmer.SetSoundPlayer(&sound);
    start = time.clock.NowMicroseconds();
    EXPECT_TRUE(Run(JOB_ERASE_FLASH).ok);
    EXPECT_GT(time.clock.NowMicroseconds() - start, silent);
    EXPECT_EQ(sound.played, kSuccessTones);
}

TEST_F(JobOnFakeChip, WarnsBeforeWritingAnImageThatRunsPastTheDevice) {
    struct Case {
        const char* name;
        std::uint32_t bits;
        bool flash;
        std::int32_t lastAddress;
        std::string warning;  // "" = none
    };
    const Case cases[] = {
        {"Flash past the end", JOB_WRITE_FLASH, true, 0x1234,
         "警告: 文件数据超出器件容量(最高地址0x1234, 器件容量256字节), 超出部分未写入.\r\n"},
        {"Flash up to the last byte", JOB_WRITE_FLASH, true, 255, ""},
        {"EEPROM past the end", JOB_WRITE_EEPROM, false, 64,
         "警告: 文件数据超出器件容量(最高地址0x0040, 器件容量64字节), 超出部分未写入.\r\n"},
        {"EEPROM data but no EEPROM job", JOB_WRITE_FLASH, false, 0x100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(flash.begin(), flash.end(), 0xFF);
        std::fill(eeprom.begin(), eeprom.end(), 0xFF);
        (c.flash ? flash : eeprom)[c.lastAddress] = 0x00;
        target.Clear();
        EXPECT_TRUE(Run(c.bits).ok);
        const Trace trace = target.Trace();
        ASSERT_GE(trace.size(), 2u);
        if (c.warning.empty()) {
            EXPECT_TRUE(trace[1].starts_with("写")) << trace[1];
        } else {
            EXPECT_EQ(trace[1], c.warning);
            EXPECT_TRUE(trace[2].starts_with("写")) << trace[2];
        }
    }
}

TEST_F(JobOnFakeChip, TrimsTrailingErasedBytesBeforeWriting) {
    struct Case {
        const char* name;
        std::int32_t lastByte;  // -1: the image is all 0xFF
        std::int32_t step;
        Calls writes;
        std::vector<std::int32_t> stepPositions;
        std::int32_t endPosition;
    };
    const Case cases[] = {
        {"blank image", -1, 1, {}, {}, 0},
        {"one byte at address 0", 0, 1, {"write flash 0"}, {0}, 1},
        {"pages up to address 255", 255, 64,
         {"write flash 0", "write flash 64", "write flash 128", "write flash 192"}, {0, 64, 128, 192}, 256},
        {"100 bytes in pages of 64", 99, 64, {"write flash 0", "write flash 64"}, {0, 64}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(flash.begin(), flash.end(), 0xFF);
        if (c.lastByte >= 0) flash[c.lastByte] = 0x00;
        fake = Install(3, c.step, 3);
        target.Clear();

        ASSERT_TRUE(Run(JOB_WRITE_FLASH).ok);
        Calls expected{"leave", "enter"};
        expected.insert(expected.end(), c.writes.begin(), c.writes.end());
        EXPECT_EQ(StageCalls(), expected);

        const std::int32_t length = c.lastByte + 1;
        EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "写FLASH ROM(" + std::to_string(length) + "字节)...",
                                         "NOTE_FLASH_WRITE_BEGIN", "完成\r\n", "NOTE_FLASH_WRITE_END", "NOTE_JOB_END"}));
        std::vector<std::int32_t> positions;
        for (const auto* note : target.WithCode(NOTE_FLASH_WRITE_STEP)) {
            positions.push_back(note->position);
            EXPECT_EQ(note->length, length);
        }
        EXPECT_EQ(positions, c.stepPositions);
        EXPECT_EQ(target.WithCode(NOTE_FLASH_WRITE_END).at(0)->position, c.endPosition);
    }
}

TEST_F(JobOnFakeChip, RetriesAFailedFlashStepAfterReenteringProgrammingMode) {
    FillFlashImage(2, 0x10);
    fake->flashWriteFailures = 2;
    ASSERT_TRUE(Run(JOB_WRITE_FLASH).ok);
    EXPECT_EQ(StageCalls(), (Calls{"leave", "enter", "write flash 0", "leave", "enter", "write flash 0",
                                   "leave", "enter", "write flash 0", "write flash 1"}));
    EXPECT_EQ(fake->flash[0], 0x10);
    EXPECT_EQ(fake->flash[1], 0x11);
}

TEST_F(JobOnFakeChip, GivesUpAFlashStepAfterFiveRetriesAndSkipsTheRest) {
    FillFlashImage(2, 0x10);
    fake->flashWriteFailures = 1000;
    EXPECT_FALSE(Run(JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_WRITE_SETTINGS).ok);

    Calls expected{"leave", "enter", "write flash 0"};
    for (int retry = 0; retry < 5; ++retry) expected.insert(expected.end(), {"leave", "enter", "write flash 0"});
    EXPECT_EQ(StageCalls(), expected);
    EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "写FLASH ROM(2字节)...", "NOTE_FLASH_WRITE_BEGIN", "出错\r\n", "NOTE_FLASH_WRITE_ERROR", "NOTE_JOB_END"}));
    EXPECT_EQ(fake->flashReads, 0);
    EXPECT_EQ(sound.played, kFailureTone);
    EXPECT_EQ(target.flashes, 1);
}

TEST_F(JobOnFakeChip, ReadsTheWholeDeviceUnlessTheSameJobWroteTheFlash) {
    for (std::int32_t i = 0; i < 256; ++i) fake->flash[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(Run(JOB_READ_FLASH).ok);
    EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "读FLASH ROM(256字节)...", "NOTE_FLASH_READ_BEGIN", "完成\r\n", "NOTE_FLASH_READ_END", "NOTE_JOB_END"}));
    EXPECT_TRUE(std::equal(fake->flash.begin(), fake->flash.begin() + 256, programmer.LastResult().flashRead.begin()));
    const auto end = target.WithCode(NOTE_FLASH_READ_END).at(0);
    EXPECT_EQ(end->position, 256);
    EXPECT_EQ(end->length, 256);

    // Writing 4 bytes then reading: only 4 are read, and the rest of the device's
    // part of the image reads as erased rather than keeping the old contents.
    target.Clear();
    FillFlashImage(4, 0x40);
    const int readsBefore = fake->flashReads;
    ASSERT_TRUE(Run(JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH).ok);
    EXPECT_EQ(fake->flashReads - readsBefore, 4);
    EXPECT_EQ(programmer.LastResult().flashRead[3], 0x43);
    EXPECT_TRUE(std::all_of(programmer.LastResult().flashRead.begin() + 4, programmer.LastResult().flashRead.begin() + 256,
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(target.LogText(),
              "写FLASH ROM(4字节)...完成\r\n读FLASH ROM(4字节)...完成\r\n校验FLASH ROM数据...OK\r\n");
}

TEST_F(JobOnFakeChip, WarnsWhenEverythingReadIsTheSameByteButSucceeds) {
    ASSERT_TRUE(Run(JOB_READ_FLASH | JOB_READ_EEPROM).ok);
    EXPECT_EQ(target.LogText(),
              "读FLASH ROM(256字节)...完成\r\n发现所读数据都等于0xFF!\r\n"
              "读EEPROM(64字节)...完成\r\n发现所读数据都等于0xFF!\r\n");
    EXPECT_EQ(sound.played, kSuccessTones);
}

TEST_F(JobOnFakeChip, ReportsAVerifyMismatchInOnePiece) {
    struct Case {
        const char* name;
        std::uint32_t bits;
        bool detail;
        const char* title;
        std::string piece;
    };
    const Case cases[] = {
        {"Flash with detail", JOB_VERIFY_FLASH, true, "校验FLASH ROM数据...",
         "\r\n     1-地址:0000,写:12,读FF\r\n     2-地址:00AB,写:FF,读00\r\n     3-地址:00FF,写:7E,读7F\r\n"
         "发现FLASH ROM中3个字节不对!\r\n"},
        {"Flash without detail", JOB_VERIFY_FLASH, false, "校验FLASH ROM数据...",
         "\r\n发现FLASH ROM中3个字节不对!\r\n"},
        {"EEPROM with detail", JOB_VERIFY_EEPROM, true, "校验EEPROM数据...",
         "\r\n     1-地址:0000,写:12,读FF\r\n     2-地址:00AB,写:FF,读00\r\n     3-地址:00FF,写:7E,读7F\r\n"
         "发现EEPROM中3个字节不对!\r\n"},
    };
    device->eepromSize = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool inFlash = c.bits == JOB_VERIFY_FLASH;
        Image& written = inFlash ? flash : eeprom;
        // What the chip holds, as the job's read finds it.
        std::vector<std::uint8_t>& chip = inFlash ? fake->flash : fake->eeprom;
        std::fill(written.begin(), written.end(), 0xFF);
        std::fill(chip.begin(), chip.end(), 0xFF);
        written[0x00] = 0x12;
        chip[0xAB] = 0x00;
        written[0xFF] = 0x7E;
        chip[0xFF] = 0x7F;
        written[0x100] = 0x00;  // beyond the device: not compared
        programmer.Configure({0, c.detail, true});
        target.Clear();

        const std::uint32_t read = inFlash ? JOB_READ_FLASH : JOB_READ_EEPROM;
        EXPECT_FALSE(Run(read | c.bits | JOB_WRITE_SETTINGS).ok);
        const Trace readStage =
            inFlash ? Trace{"读FLASH ROM(256字节)...", "NOTE_FLASH_READ_BEGIN", "完成\r\n", "NOTE_FLASH_READ_END"}
                    : Trace{"读EEPROM(256字节)...", "NOTE_EEPROM_READ_BEGIN", "完成\r\n", "NOTE_EEPROM_READ_END"};
        Trace expected{"NOTE_JOB_BEGIN"};
        expected.insert(expected.end(), readStage.begin(), readStage.end());
        expected.insert(expected.end(), {c.title, c.piece, "NOTE_JOB_END"});
        EXPECT_EQ(target.Trace(), expected);
        const StageResult* verify = programmer.LastResult().Stage(c.bits);
        ASSERT_NE(verify, nullptr);
        EXPECT_EQ(verify->end, StageEnd::Failed);
        EXPECT_EQ(verify->mismatches, 3);
    }
}

// Addresses take four digits up to 64 KiB and five beyond, on every line of a report.
TEST_F(JobOnFakeChip, AVerifyReportOfALargeDeviceGivesEveryAddressFiveDigits) {
    device->flashSize = 0x40000;
    std::fill(flash.begin(), flash.end(), 0xFF);
    std::fill(fake->flash.begin(), fake->flash.end(), 0xFF);
    flash[0x00010] = 0x12;
    flash[0x3FFFF] = 0x34;
    programmer.Configure({0, true, true});
    target.Clear();
    EXPECT_FALSE(Run(JOB_READ_FLASH | JOB_VERIFY_FLASH).ok);
    EXPECT_NE(target.LogText().find("\r\n     1-地址:00010,写:12,读FF\r\n     2-地址:3FFFF,写:34,读FF\r\n"),
              std::string::npos)
        << target.LogText();
}

TEST_F(JobOnFakeChip, StopsAtTheFirstFailedEepromWriteWithoutRetry) {
    device->eepromSize = 4;
    fake->failingEepromAddress = 2;
    EXPECT_FALSE(Run(JOB_WRITE_EEPROM | JOB_READ_EEPROM).ok);
    EXPECT_EQ(StageCalls(), (Calls{"leave", "enter", "write eeprom 0", "write eeprom 1", "write eeprom 2"}));
    EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "写EEPROM(4字节)...", "NOTE_EEPROM_WRITE_BEGIN", "出错\r\n", "NOTE_EEPROM_WRITE_ERROR", "NOTE_JOB_END"}));
    EXPECT_EQ(fake->eepromReads, 0);
    EXPECT_EQ(target.flashes, 1);
}

TEST_F(JobOnFakeChip, AnEepromWriteForADeviceWithoutEepromWritesNothing) {
    device->eepromSize = 0;
    EXPECT_TRUE(Run(JOB_WRITE_EEPROM).ok);
    EXPECT_EQ(StageCalls(), (Calls{"leave", "enter"}));
    EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "写EEPROM(0字节)...", "NOTE_EEPROM_WRITE_BEGIN", "完成\r\n", "NOTE_EEPROM_WRITE_END", "NOTE_JOB_END"}));
}

TEST_F(JobOnFakeChip, ReadsAndWritesTheDeviceSettings) {
    fake->settings = 0x2A;
    EXPECT_TRUE(Run(JOB_READ_SETTINGS).ok);
    EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "读器件设置...", "NOTE_SETTINGS_READ", "完成\r\n", "NOTE_JOB_END"}));
    EXPECT_EQ(target.settingsSeen, (std::vector<std::uint32_t>{0x2A}));
    EXPECT_EQ(programmer.LastResult().settingsRead, 0x2Au);

    // A read that fails on its own fails the job.
    target.Clear();
    fake->settingsReadable = false;
    EXPECT_FALSE(Run(JOB_READ_SETTINGS).ok);
    EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "读器件设置...", "失败\r\n", "该器件系列不能读出器件设置.\r\n", "NOTE_JOB_END"}));
    EXPECT_EQ(target.flashes, 1);

    // Behind a write the failing read-back is silent and harmless.
    target.Clear();
    settingsValue = 3;
    EXPECT_TRUE(Run(JOB_WRITE_SETTINGS | JOB_READ_SETTINGS).ok);
    EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", "写器件设置...", "完成\r\n", "NOTE_JOB_END"}));
    EXPECT_EQ(fake->settings, 3u);
}

// A settings write is what the chip reads back afterwards, over the entries its list
// names; in one session that read is its only proof.
TEST_F(JobOnFakeChip, ASettingsWriteEndsAsItsReadBackShowsIt) {
    const std::string differs = "器件设置回读不符: 第0位 A, 第2位 C\r\n";
    struct Case {
        const char* name;
        std::uint32_t kept;
        bool inSession;
        bool readable;
        bool ok;
        Trace trace;
    };
    const Case cases[] = {
        {"held", 0, false, true, true, {"写器件设置...", "完成\r\n", "NOTE_SETTINGS_READ"}},
        {"a bit no entry names kept", 0x20, false, true, true, {"写器件设置...", "完成\r\n", "NOTE_SETTINGS_READ"}},
        {"two bits kept", 0x05, false, true, false,
         {"写器件设置...", "完成\r\n", "NOTE_SETTINGS_READ", differs}},
        {"held in one session", 0, true, true, true,
         {"写器件设置...", "完成\r\n", "NOTE_SETTINGS_READ",
          "器件设置已在复位前读回, 与写入的一致; 此后器件将不再应答编程!\r\n"}},
        {"two bits kept in one session", 0x05, true, true, false,
         {"写器件设置...", "出错\r\n", "NOTE_SETTINGS_READ", differs}},
        {"unread in one session", 0, true, false, false,
         {"写器件设置...", "出错\r\n", "器件设置未能在复位前读回, 写入的设置未经证实!\r\n"}},
    };
    device->options = "A,B,C";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.Clear();
        sound.played.clear();
        fake->settings = 0x25;
        fake->keptSettings = c.kept;
        fake->writesInSession = c.inSession;
        fake->settingsReadable = c.readable;
        JobRequest request = For(JOB_WRITE_SETTINGS | JOB_READ_SETTINGS, *device);
        request.settingsValue = 0x02;
        request.lockoutBits = c.inSession ? 0x02 : 0;
        const JobResult result = RunToEnd(programmer, std::move(request));
        EXPECT_EQ(result.ok, c.ok);
        Trace trace = c.trace;
        trace.insert(trace.begin(), "NOTE_JOB_BEGIN");
        trace.push_back("NOTE_JOB_END");
        EXPECT_EQ(target.Trace(), trace);
        ASSERT_NE(result.Stage(JOB_WRITE_SETTINGS), nullptr);
        EXPECT_EQ(result.Stage(JOB_WRITE_SETTINGS)->end, c.ok ? StageEnd::Done : StageEnd::Failed);
        EXPECT_EQ(result.Stage(JOB_WRITE_SETTINGS)->proof, c.ok ? Proof::Matched : Proof::None);
        EXPECT_EQ(result.fault, c.kept == 0x05 ? JobFault::SettingsDiffer : JobFault::None);
        EXPECT_EQ(sound.played, c.ok ? kSuccessTones : kFailureTone);
    }
}

TEST_F(JobOnFakeChip, EndsAJobWhoseAlgorithmThrowsAsAFailure) {
    FillFlashImage(1, 0x10);
    fake->throwOnFlashWrite = true;
    EXPECT_FALSE(Run(JOB_WRITE_FLASH | JOB_READ_FLASH).ok);
    EXPECT_EQ(fake->calls.back(), "leave");
    EXPECT_EQ(fake->flashReads, 0);
    EXPECT_EQ(target.Trace().back(), "NOTE_JOB_END");
    EXPECT_EQ(target.flashes, 1);
}

// Sizes from a hand-edited library must never address outside the images.
TEST_F(JobOnFakeChip, RefusesADeviceWhoseSizesDoNotFitTheImages) {
    struct Case {
        std::int32_t flashSize, eepromSize;
        const char* line;
    };
    const Case cases[] = {
        {-1, 0, "器件FAKE的容量超出范围(FLASH ROM:-1字节 EEPROM:0字节, 最大262144字节), 不能编程!\r\n"},
        {300000, 0, "器件FAKE的容量超出范围(FLASH ROM:300000字节 EEPROM:0字节, 最大262144字节), 不能编程!\r\n"},
        {256, -1, "器件FAKE的容量超出范围(FLASH ROM:256字节 EEPROM:-1字节, 最大262144字节), 不能编程!\r\n"},
        {256, 300000, "器件FAKE的容量超出范围(FLASH ROM:256字节 EEPROM:300000字节, 最大262144字节), 不能编程!\r\n"},
    };
    FillFlashImage(16, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        device->flashSize = c.flashSize;
        device->eepromSize = c.eepromSize;
        fake->calls.clear();
        target.Clear();
        EXPECT_FALSE(Run(0x7FE).ok);
        EXPECT_EQ(fake->calls, (Calls{"leave"}));
        EXPECT_EQ(fake->flashReads + fake->eepromReads, 0);
        EXPECT_EQ(target.Trace(), (Trace{"NOTE_JOB_BEGIN", c.line, "NOTE_JOB_END"}));
    }

    // The largest memory the images hold is still fine.
    device->flashSize = 262144;
    device->eepromSize = 262144;
    target.Clear();
    EXPECT_TRUE(Run(JOB_READ_FLASH).ok);
    EXPECT_EQ(fake->flashReads, 262144);
}

}  // namespace
}  // namespace pravix::test
