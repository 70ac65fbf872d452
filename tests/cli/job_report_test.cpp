// What a run tells the user, from its plan and the result of its jobs.
#include "cli/job_report.h"

#include <gtest/gtest.h>

#include "tests/cli/shipped_devices.h"

namespace pravix::cli {
namespace {

TEST(JobReport, TheResultLineClaimsOnlyWhatWasChecked) {
    struct Case {
        bool ok;
        std::uint32_t steps;
        bool settingsUnread;
        const char* line;
    };
    const Case cases[] = {
        {false, kFlashVerified, false, "Result: FAILED"},
        {true, JOB_DETECT | JOB_ERASE_FLASH, false, "Result: OK"},
        {true, JOB_READ_FLASH | JOB_VERIFY_FLASH, false, "Result: OK (Flash verified)"},
        {true, JOB_WRITE_FLASH, false, "Result: OK (Flash not verified)"},
        {true, kFlashVerified | JOB_WRITE_EEPROM, false, "Result: OK (Flash verified, EEPROM not verified)"},
        {true, kEepromVerified | JOB_WRITE_SETTINGS, true, "Result: OK (EEPROM verified, settings not read back)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultLine(c.ok, c.steps, c.settingsUnread), c.line);
    }
}

TEST(JobReport, AFaultTheUserMustActOnIsExplained) {
    const DeviceRecord& m8 = ShippedDevice("ATmega8");
    const DeviceRecord& m16 = ShippedDevice("ATmega16");
    struct Case {
        JobFault fault;
        const char* signature;
        const DeviceRecord* answering;
        std::optional<std::string> says;
    };
    const Case cases[] = {
        {JobFault::WrongDevice, "1E,94,03", &m16,
         "signature 1E,94,03 is ATmega16, not ATmega8; nothing was erased or written (name the chip with -p, or -F "
         "to program it anyway)"},
        {JobFault::WrongDevice, "1E,99,99", nullptr,
         "signature 1E,99,99 is no device of the library, not ATmega8; nothing was erased or written (name the chip "
         "with -p, or -F to program it anyway)"},
        {JobFault::NoChip, "FF,FF,FF", nullptr,
         "no chip answers (signature FF,FF,FF); check the cable, the power and the chip"},
        {JobFault::DeviceSwitched, "1E,94,03", &m16,
         "the chip is not ATmega8, and the settings value was made for ATmega8; nothing was written"},
        {JobFault::PortFailed, "", nullptr,
         "the port refused 12 accesses during the job; check that no other program holds it"},
        {JobFault::None, "1E,93,07", &m8, std::nullopt},
        {JobFault::Refused, "", nullptr, std::nullopt},
        {JobFault::Cancelled, "", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        JobResult result;
        result.fault = c.fault;
        result.signature = c.signature;
        result.refusedAccesses = 12;
        EXPECT_EQ(ExplainFault(result, m8, c.answering), c.says);
    }
}

// Each row is a run whose jobs ended as `ok` says; the verdict is what the user is
// told of it before any read file is written.
TEST(JobReport, TheVerdictChecksWhatTheChipShowedOfTheJob) {
    struct Case {
        const char* name;
        const char* device;
        std::uint32_t steps;
        bool showSettings = false;
        // What the jobs came to.
        bool ok = true;
        std::optional<std::uint32_t> settingsRead = std::nullopt;
        bool unchecked = false;
        JobFault fault = JobFault::None;
        bool signatureless = false;
        std::vector<StageResult> stages = {};
        // The verdict.
        bool verdictOk = false;
        std::string error = "";
        std::string notice = "";
        std::string warning = "";
        std::optional<std::uint32_t> listed = std::nullopt;
    };
    const std::string unreadBack = "AT89S53 cannot read its settings back: the value written is not checked";
    const Case cases[] = {
        {.name = "settings written and read back", .device = "ATmega8", .steps = kSettingsWritten,
         .settingsRead = 0x000D8780, .verdictOk = true},
        {.name = "settings shown", .device = "ATmega8", .steps = JOB_READ_SETTINGS, .showSettings = true,
         .settingsRead = 0x000D8780, .verdictOk = true, .listed = 0x000D8780},
        {.name = "a lock bit the chip kept", .device = "ATmega8", .steps = kSettingsWritten, .ok = false,
         .settingsRead = 0x000D8781, .fault = JobFault::SettingsDiffer,
         .stages = {{JOB_WRITE_SETTINGS, StageEnd::Failed}, {JOB_READ_SETTINGS, StageEnd::Failed}},
         .error = "the chip holds the settings value 0x000D8781, not the 0x000D8780 written: bit 0 LB1 (still "
                  "programmed)"},
        {.name = "SPIEN read unprogrammed", .device = "ATmega8", .steps = JOB_READ_SETTINGS, .showSettings = true,
         .settingsRead = 0,
         .error = "no chip answered the settings read (SPIEN reads unprogrammed, which a chip on the serial link "
                  "cannot hold); its settings may have locked it out"},
        {.name = "a write the family cannot read back", .device = "AT89S53", .steps = kSettingsWritten,
         .verdictOk = true, .notice = unreadBack},
        {.name = "... nor show", .device = "AT89S53", .steps = kSettingsWritten, .showSettings = true,
         .error = "AT89S53 cannot read its settings: drop read-settings", .notice = unreadBack},
        {.name = "a settings read the family cannot do", .device = "AT89S53", .steps = JOB_READ_SETTINGS,
         .showSettings = true, .ok = false, .stages = {{JOB_READ_SETTINGS, StageEnd::Failed}},
         .error = "the settings read failed: AT89S53 does not read its settings in serial programming mode"},
        {.name = "a failure only the log told before", .device = "ATmega8", .steps = kFlashVerified, .ok = false,
         .stages = {{JOB_WRITE_FLASH, StageEnd::Done, Proof::None, 100}, {JOB_READ_FLASH, StageEnd::Done},
                    {JOB_VERIFY_FLASH, StageEnd::Failed, Proof::None, 8192, 2, 0x0A}},
         .error = "the Flash verify failed: found 2 bytes that differ from the file, the first at address 0x000A"},
        {.name = "a fault explained", .device = "ATmega8", .steps = JOB_ERASE_FLASH, .ok = false,
         .fault = JobFault::NoChip,
         .error = "no chip answers (signature FF,FF,FF); check the cable, the power and the chip"},
        {.name = "detection without a signature", .device = "AT89S53", .steps = JOB_DETECT, .unchecked = true,
         .signatureless = true,
         .error = "AT89S53 cannot be detected: its family answers no signature in serial programming mode, so "
                  "nothing shows that a chip is on the cable"},
        {.name = "a read of an unchecked chip", .device = "AT89S53", .steps = JOB_READ_FLASH, .unchecked = true,
         .signatureless = true, .verdictOk = true,
         .warning = "AT89S53 answers no signature, so the chip cannot be checked against it"},
        // The warning came before the job.
        {.name = "a write to an unchecked chip", .device = "AT89S53", .steps = kFlashVerified, .unchecked = true,
         .signatureless = true, .verdictOk = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobPlan plan;
        plan.device = &ShippedDevice(c.device);
        plan.steps = c.steps;
        plan.settingsValue = 0x000D8780;
        plan.showSettings = c.showSettings;
        JobResult result;
        result.ok = c.ok;
        result.fault = c.fault;
        result.device = plan.device;
        result.signature = "FF,FF,FF";
        result.settingsRead = c.settingsRead;
        result.signatureUnchecked = c.unchecked;
        result.stages = c.stages;
        const Verdict verdict = JudgeJobs(plan, result, nullptr, c.signatureless);
        EXPECT_EQ(verdict.ok, c.verdictOk);
        EXPECT_EQ(verdict.error, c.error);
        EXPECT_EQ(verdict.notice, c.notice);
        EXPECT_EQ(verdict.settingsUnread, !c.notice.empty());
        EXPECT_EQ(verdict.warning, c.warning);
        EXPECT_EQ(verdict.listed, c.listed);
    }
}

// Every failed run has its one line on stderr, naming the stage and, where there is
// one, the address.
TEST(JobReport, AFailedJobNamesTheStageItFailedInAndWhere) {
    const DeviceRecord& m8 = ShippedDevice("ATmega8");
    const DeviceRecord& s52 = ShippedDevice("AT89S52");
    struct Case {
        const char* name;
        const DeviceRecord& device;
        std::vector<StageResult> stages;
        JobFault fault;
        std::string signature;
        std::string error;
    };
    const StageResult erased{JOB_ERASE_FLASH, StageEnd::Done};
    const StageResult written{JOB_WRITE_FLASH, StageEnd::Done, Proof::None, 700};
    const Case cases[] = {
        {"one byte differs", m8, {{JOB_READ_EEPROM, StageEnd::Done}, {JOB_VERIFY_EEPROM, StageEnd::Failed, Proof::None, 512, 1, 0x1FF}},
         JobFault::None, "1E,93,07",
         "the EEPROM verify failed: found 1 byte that differs from the file, the first at address 0x01FF"},
        {"a Flash write step", m8, {erased, {JOB_WRITE_FLASH, StageEnd::Failed, Proof::None, 700, 0, 0x100}},
         JobFault::None, "1E,93,07",
         "the Flash write failed: the chip did not take the write at address 0x0100, even after re-entering "
         "programming mode; nothing from there on was written"},
        {"an EEPROM write step", m8, {{JOB_WRITE_EEPROM, StageEnd::Failed, Proof::None, 512, 0, 0x10}},
         JobFault::None, "1E,93,07",
         "the EEPROM write failed: the chip did not take the write at address 0x0010; nothing from there on was "
         "written"},
        {"an EEPROM erase the family has not", s52, {{JOB_ERASE_EEPROM, StageEnd::Failed}}, JobFault::None, "",
         "the erase failed: AT89S52 has no EEPROM erase of its own: erase the chip with erase"},
        {"a cable pulled during a read", m8, {{JOB_READ_FLASH, StageEnd::Failed}}, JobFault::NoChip, "FF,FF,FF",
         "the Flash read failed: no chip answers (signature FF,FF,FF); check the cable, the power and the chip"},
        {"another chip at the end of a read", m8, {erased, written, {JOB_READ_FLASH, StageEnd::Failed}},
         JobFault::WrongDevice, "1E,94,03",
         "the Flash read failed: signature 1E,94,03 is not the one the chip answered at the start of the job"},
        {"a signature no device has, with -F", m8, {{JOB_DETECT, StageEnd::Failed}}, JobFault::None, "1E,99,99",
         "detection failed: the signature 1E,99,99 is no device of the library"},
        {"settings unread in the session that wrote them", m8, {{JOB_WRITE_SETTINGS, StageEnd::Failed}},
         JobFault::None, "1E,93,07",
         "the settings write failed: the settings could not be read back before the chip left programming mode, so "
         "what it holds is not known"},
        {"a request that could not run", m8, {}, JobFault::Refused, "",
         "the job could not run on ATmega8; see the log above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobPlan plan;
        plan.device = &c.device;
        plan.steps = kFlashVerified;
        JobResult result;
        result.device = &c.device;
        result.fault = c.fault;
        result.signature = c.signature;
        result.stages = c.stages;
        const Verdict verdict = JudgeJobs(plan, result, nullptr, false);
        EXPECT_FALSE(verdict.ok);
        EXPECT_EQ(verdict.error, c.error);
    }
}

TEST(JobReport, TheSettingsListNamesEveryBitAndThoseThatCouldLockTheChipOut) {
    const std::vector<std::string> lines = SettingsListing(ShippedDevice("ATmega8"), 0x000D8780);
    ASSERT_EQ(lines.size(), 1 + 22 + 1 + 5);
    EXPECT_EQ(lines[0], "Settings value: 0x000D8780");
    // Each bit of a part with facts says what it does.
    EXPECT_EQ(lines[1], "  bit  0 [ ] LB1          lock bit 1: programmed, no further Flash or EEPROM programming");
    EXPECT_EQ(lines[19], "  bit 18 [x] CKOPT        oscillator option: full-swing crystal drive");
    EXPECT_EQ(lines[23], "Changing one of these bits alone could lock the chip out:");
    const char* dangers[] = {"  bit  6 ! CKSEL0: ", "  bit  8 ! CKSEL2: ", "  bit  9 ! CKSEL3: ", "  bit 19 ! SPIEN: ",
                             "  bit 21 ! RSTDISBL: the reset pin"};
    for (std::size_t i = 0; i < std::size(dangers); ++i) {
        EXPECT_TRUE(lines[24 + i].starts_with(dangers[i])) << lines[24 + i];
    }
    // A device a user added has only its names.
    DeviceRecord added = ShippedDevice("ATmega8");
    added.name = "MyBoard";
    EXPECT_EQ(SettingsListing(added, 0x000D8780)[1], "  bit  0 [ ] LB1");
}

TEST(JobReport, TheEepromFileSaysWhatBecomesOfTheBytesItLeavesOut) {
    struct Case {
        std::uint32_t steps;
        std::optional<std::size_t> defined;
        const char* line;
    };
    const Case cases[] = {
        {kEepromVerified, 512, "EEPROM file: all 512 bytes defined"},
        {kEepromVerified, 7, "EEPROM file: 7 of 512 bytes defined; the others keep what the chip holds"},
        {JOB_READ_EEPROM | JOB_VERIFY_EEPROM, 7, "EEPROM file: 7 of 512 bytes defined; only those are compared"},
        {JOB_READ_EEPROM, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        JobPlan plan;
        plan.device = &ShippedDevice("ATmega8");
        plan.steps = c.steps;
        plan.eepromDefined = c.defined;
        EXPECT_EQ(EepromCoverageLine(plan), c.line);
    }
}

TEST(JobReport, DevicesWithoutASignatureAreNamedWhereTheyMatter) {
    EXPECT_EQ(UnconfirmedDeviceWarning(ShippedDevice("AT89S8252"), {"AT89S53", "AT89S8252"}),
              "AT89S8252 answers no signature, so the chip cannot be checked against it: the job programs it as "
              "AT89S8252 although the chip cannot confirm that it is one and not AT89S53");
    EXPECT_EQ(NoDeviceFound("8051 read none, AVR read FF,FF,FF", {"AT89S53", "AT89S8252"}),
              "no device of the library found (8051 read none, AVR read FF,FF,FF); check the cable, the power and "
              "the chip; AT89S53 and AT89S8252 answer no signature and cannot be detected: name them with -p");
    EXPECT_EQ(NoDeviceFound("AVR read none", {}),
              "no device of the library found (AVR read none); check the cable, the power and the chip");
}

}  // namespace
}  // namespace pravix::cli
