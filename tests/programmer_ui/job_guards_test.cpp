#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/job.h"
#include "programmer_ui/buffer_view.h"
#include "programmer_ui/job_guards.h"
#include "programmer_ui/memory_files.h"
#include "tests/programmer_ui/qt_app.h"
#include "tests/support/message_recorder.h"
#include "tests/support/temp_dir.h"
#include "ui_common/scripted_dialogs.h"

namespace pravix {
namespace {

using Memory = JobGuards::Memory;

constexpr std::uint32_t kCycleFlash = JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_VERIFY_FLASH;
constexpr std::uint32_t kCycleEeprom = JOB_ERASE_EEPROM | JOB_WRITE_EEPROM | JOB_VERIFY_EEPROM;

// Images filled or not, as a row wants them.
struct Filled {
    bool flash = false;
    bool eeprom = false;
};

// The window's images and boxes around one JobGuards, fresh for each row.
struct GuardBench {
    GuardBench(const std::string& image, Filled filled) {
        if (filled.flash) {
            EXPECT_TRUE(files.Open(Memory::Flash, image));
        }
        if (filled.eeprom) {
            EXPECT_TRUE(files.Open(Memory::Eeprom, image));
        }
    }

    // One box that says `refusal`, or none when that is nullptr.
    void ExpectRefusal(const char* refusal) const {
        const QString wanted = QString::fromUtf8(refusal);
        ASSERT_EQ(dialogs.messages.size(), wanted.isEmpty() ? 0 : 1);
        if (!wanted.isEmpty()) {
            EXPECT_TRUE(dialogs.messages.front().contains(wanted)) << dialogs.messages.front().toStdString();
        }
    }

    testing::MessageRecorder messages;
    BufferView flashWrite, flashRead, eepromWrite, eepromRead;
    MemoryFiles files{MemoryViews{&flashWrite, &flashRead, &eepromWrite, &eepromRead}, [](std::string_view) {},
                      messages};
    ScriptedDialogs dialogs;
    JobGuards guards{files, dialogs, nullptr, [](const QString&) {}};
};

class JobGuardsTest : public QtFixture {
protected:
    JobGuardsTest() { testing::WriteText(image, ":0400000001020304F2\n:00000001FF\n"); }

    testing::TempDir dir;
    const std::string image = dir.File("image.hex");
};

struct DataCase {
    const char* name;
    Memory memory;  // the memory shown: the one a button works on
    std::uint32_t bits;
    Filled filled;
    // What the refusal says past its first line, which only names the file to open;
    // nullptr: the job may start.
    const char* refusal;
};

// Only a write or a verify needs data, and only in the memory the job works on: an
// erase or a read of an empty image is what the user asked for, and the other
// memory's image counts for nothing.
TEST_F(JobGuardsTest, AButtonsJobIsRefusedOnlyForAWriteOrVerifyOfItsOwnEmptyImage) {
    const DataCase cases[] = {
        {"erase, nothing filled", Memory::Flash, JOB_ERASE_FLASH, {}, nullptr},
        {"read, nothing filled", Memory::Eeprom, JOB_READ_EEPROM, {}, nullptr},
        {"write Flash, only EEPROM filled", Memory::Flash, JOB_WRITE_FLASH, {false, true}, "要写入FLASH ROM的数据"},
        {"write EEPROM, only Flash filled", Memory::Eeprom, JOB_WRITE_EEPROM, {true, false}, "要写入EEPROM的数据"},
        {"verify Flash, nothing filled", Memory::Flash, JOB_READ_FLASH | JOB_VERIFY_FLASH, {}, "要校验FLASH ROM的数据"},
        {"verify EEPROM, only Flash filled", Memory::Eeprom, JOB_READ_EEPROM | JOB_VERIFY_EEPROM, {true, false},
         "要校验EEPROM的数据"},
        {"write Flash, filled", Memory::Flash, JOB_WRITE_FLASH, {true, false}, nullptr},
        {"verify EEPROM, filled", Memory::Eeprom, JOB_READ_EEPROM | JOB_VERIFY_EEPROM, {false, true}, nullptr},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardBench bench(image, c.filled);
        EXPECT_EQ(bench.guards.HasDataFor(c.memory, c.bits), c.refusal == nullptr);
        bench.ExpectRefusal(c.refusal);
    }
}

struct CycleCase {
    const char* name;
    std::uint32_t bits;
    Filled filled;
    const char* refusal;  // as in DataCase
};

// The cycle may touch both memories: each is held to its own image, only for the
// steps that take data from it, and the refusal names the memory that lacks it.
TEST_F(JobGuardsTest, TheCycleIsRefusedForEachMemoryItWritesOrVerifiesFromAnEmptyImage) {
    const CycleCase cases[] = {
        {"both memories, both filled", JOB_DETECT | kCycleFlash | kCycleEeprom, {true, true}, nullptr},
        {"both memories, nothing filled: Flash is named first", kCycleFlash | kCycleEeprom, {},
         "自动完成要写入或校验FLASH ROM"},
        {"both memories, EEPROM empty", kCycleFlash | kCycleEeprom, {true, false}, "自动完成要写入或校验EEPROM"},
        {"Flash only, EEPROM empty", kCycleFlash, {true, false}, nullptr},
        {"EEPROM verified only, nothing filled", JOB_READ_EEPROM | JOB_VERIFY_EEPROM, {}, "自动完成要写入或校验EEPROM"},
        {"erase, read and settings, nothing filled",
         JOB_ERASE_FLASH | JOB_ERASE_EEPROM | JOB_READ_FLASH | JOB_WRITE_SETTINGS, {}, nullptr},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardBench bench(image, c.filled);
        EXPECT_EQ(bench.guards.CycleHasData(c.bits), c.refusal == nullptr);
        bench.ExpectRefusal(c.refusal);
    }
}

}  // namespace
}  // namespace pravix
