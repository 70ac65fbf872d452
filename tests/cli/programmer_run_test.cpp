// Whole command-line runs on the programmers that take commands, each a fake of the
// interface below us in front of a simulated chip: the run goes from the parsed
// options through the plan, the runner and the report as the program's own does,
// with a clock the fake moves instead of the machine's.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/command_line.h"
#include "images/intel_hex_writer.h"
#include "tests/fakes/plugged_programmer.h"
#include "tests/support/temp_dir.h"

namespace pravix::cli {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteText;

using test::kProgrammerKinds;
using test::NameOf;
using Kind = test::ProgrammerKind;
using Plugged = test::PluggedProgrammer;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ProgrammerRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(PRAVIX_CLI_PATH).parent_path() / "Meldra.chip", dir_.File("Meldra.chip"));
    }

    std::string File(const std::string& name) const { return dir_.File(name); }

    // pravix-cli ARGS with the port of `plugged`, in the test's own folder.
    Outcome Run(Plugged& plugged, std::vector<std::string> args) {
        args.insert(args.begin(), {"-P", plugged.Port()});
        const ParseResult parsed = ParseCommandLine(args);
        EXPECT_EQ(parsed.error, "");
        const FileLocations files = FileLocations::Beside(dir_.Path() + "/");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Outcome o;
        o.status = RunCommandLine(parsed.commandLine, {plugged.RunClock(), files, plugged.Spidev()});
        o.out = ::testing::internal::GetCapturedStdout();
        o.err = ::testing::internal::GetCapturedStderr();
        return o;
    }

    static std::vector<std::uint8_t> Random(std::size_t size, unsigned seed) {
        std::mt19937 random(seed);
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        return bytes;
    }

    testing::TempDir dir_;
};

// Detected, written from HEX files, verified, and read back into files that hold
// what the chip holds.
TEST_F(ProgrammerRun, EachProgrammerWritesVerifiesAndReadsBackADetectedChip) {
    struct Chip {
        const char* name;
        std::size_t flash;
        std::size_t eeprom;
    };
    for (const Kind kind : kProgrammerKinds) {
        for (const Chip& c : {Chip{"ATmega8", 8192, 512}, Chip{"ATmega328P", 32768, 1024}}) {
            SCOPED_TRACE(std::string(NameOf(kind)) + " " + c.name);
            const std::vector<std::uint8_t> code = Random(c.flash, 1);
            const std::vector<std::uint8_t> data = Random(c.eeprom, 2);
            WriteText(File("code.hex"), FormatIntelHex(code));
            WriteText(File("data.eep"), FormatIntelHex(data));
            Plugged plugged(kind, c.name);
            const Outcome o = Run(plugged, {"-p", "auto", "erase", "write-flash", File("code.hex"), "write-eeprom",
                                            File("data.eep"), "read-flash", File("back.bin"), "read-eeprom",
                                            File("back.eep.bin")});
            EXPECT_EQ(o.status, 0) << o.out << o.err;
            EXPECT_NE(o.out.find(std::string("Found device: ") + c.name), std::string::npos) << o.out;
            EXPECT_NE(o.out.find("Result: OK"), std::string::npos) << o.out;
            const sim::SimChip& chip = plugged.Chip();
            EXPECT_TRUE(std::equal(code.begin(), code.end(), chip.Flash().begin()));
            EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.Eeprom().begin()));
            EXPECT_EQ(ReadBytes(File("back.bin")), code);
            EXPECT_EQ(ReadBytes(File("back.eep.bin")), data);
        }
    }
}

// Every way a programmer fails ends with a line on stderr that says what to do, a
// status that is not 0, and never "OK".
TEST_F(ProgrammerRun, AProgrammerThatFailsSaysWhyAndNeverOk) {
    struct FailureCase {
        const char* name;
        Kind kind;
        const char* chip;
        std::function<void(Plugged&)> fault;
        const char* device;
        int status;
        const char* says;
    };
    const FailureCase cases[] = {
        {"no spidev device", Kind::Spi, "ATmega8", [](Plugged& p) { p.spi->Unplug(); }, "ATmega8", 2,
         "spi:/dev/spidev0.0"},
        {"spidev without permission", Kind::Spi, "ATmega8", [](Plugged& p) { p.spi->Spi().openErrno = EACCES; },
         "ATmega8", 2, "permission"},
        {"spidev gone mid-job", Kind::Spi, "ATmega8", [](Plugged& p) { p.spi->Spi().goneFromCall = 40; }, "ATmega8",
         1, "the Flash write failed: the port refused"},
        {"silent Arduino", Kind::Arduino, "ATmega8", [](Plugged& p) { p.arduino->Fault().silent = true; }, "ATmega8",
         2, "no programmer answers on /dev/pts/"},
        {"Arduino unplugged mid-job", Kind::Arduino, "ATmega8",
         [](Plugged& p) { p.arduino->Fault().goneAfterCommands = 40; }, "ATmega8", 1, "the Flash write failed: the port refused"},
        {"USBasp unplugged before the run", Kind::Usbasp, "ATmega8", [](Plugged&) { fake_usbasp::Reset(); },
         "ATmega8", 2, "no USBasp on USB (is it plugged in?)"},
        {"USBasp without the udev rule", Kind::Usbasp, "ATmega8",
         [](Plugged& p) { p.usbasp->permissionDenied = true; }, "ATmega8", 2,
         "install the udev rule 60-pravix-usbasp.rules"},
        {"USBasp unplugged mid-job", Kind::Usbasp, "ATmega8", [](Plugged& p) { p.usbasp->unplugAfterRequests = 40; },
         "ATmega8", 1, "the Flash write failed: the port refused"},
        // Refused in a line of its own before anything reaches the chip (with -q no log
        // would show why).
        {"an 8051 part on a USBasp", Kind::Usbasp, "AT89S52", [](Plugged&) {}, "AT89S52", 2,
         "this programmer cannot hold RST at the level 8051 parts need, so it cannot program AT89S52; nothing was "
         "done"},
        {"a part of 3-byte frames on an Arduino", Kind::Arduino, "AT89S53", [](Plugged&) {}, "AT89S53", 2,
         "this programmer cannot send the 3-byte commands of AT89S53; nothing was done"},
    };
    WriteText(File("code.hex"), FormatIntelHex(Random(2048, 3)));
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Plugged plugged(c.kind, c.chip);
        c.fault(plugged);
        const Outcome o = Run(plugged, {"--lang", "en", "-p", c.device, "erase", "write-flash", File("code.hex")});
        EXPECT_EQ(o.status, c.status) << o.out << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("OK"), std::string::npos) << o.out;
        // A programmer is not the parallel port.
        EXPECT_EQ(o.out.find("Parallel port"), std::string::npos) << o.out;
        // The log and the verdict count the same refusals.
        std::smatch told;
        if (std::regex_search(o.out, told, std::regex(R"(\((\d+) (requests failed|accesses refused)\))"))) {
            EXPECT_NE(o.err.find("refused " + told[1].str() + " "), std::string::npos) << o.out << o.err;
        }
    }
}

// A USBasp whose firmware sets its clock by jumper is told of on stderr when the
// speed asks for a clock slower than the jumper's default, once.
TEST_F(ProgrammerRun, AUsbaspClockedByItsJumperIsWarnedAbout) {
    const std::string warning =
        "pravix-cli: warning: This USBasp's firmware cannot set its clock: the slow-clock jumper sets it";
    const struct {
        const char* name;
        bool sckOption;
        const char* speed;
        bool warned;
    } cases[] = {
        {"old firmware, a slow clock asked for", false, "98", true},
        {"old firmware, the fastest speed", false, "100", false},
        {"firmware that sets its clock", true, "98", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plugged plugged(Kind::Usbasp, "ATmega8");
        plugged.usbasp->sckOption = c.sckOption;
        const Outcome o = Run(plugged, {"-p", "ATmega8", "-s", c.speed, "read-settings"});
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        const std::size_t at = o.err.find(warning);
        EXPECT_EQ(at != std::string::npos, c.warned) << o.err;
        if (at != std::string::npos) {
            EXPECT_EQ(o.err.find(warning, at + 1), std::string::npos) << o.err;
        }
    }
}

// Random jobs through each programmer as it fails: unplugged after a random number
// of requests, or on the Arduino bytes lost on the serial line. A job that ends 0
// says "Result: OK" and the chip holds every file it wrote and every file it read
// out; any other end claims no OK.
TEST_F(ProgrammerRun, NoFalseOkThroughAProgrammerThatFails) {
    std::mt19937 random(71);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<std::uint8_t> code = Random(1500, 4);
    const std::vector<std::uint8_t> data = Random(200, 5);
    WriteText(File("code.hex"), FormatIntelHex(code));
    WriteText(File("data.eep"), FormatIntelHex(data));
    const auto prefixIs = [](const auto& memory, const std::vector<std::uint8_t>& bytes) {
        return memory.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), memory.begin());
    };
    int oks = 0;
    constexpr int kJobs = 36;
    for (int job = 0; job < kJobs; ++job) {
        const Kind kind = kProgrammerKinds[job % std::size(kProgrammerKinds)];
        const char* chip = pick(2) ? "ATmega8" : "ATmega328P";
        Plugged plugged(kind, chip);
        const long after = static_cast<long>(pick(3) == 0 ? 100000 : pick(160));
        std::string fault = "unplugged after " + std::to_string(after);
        switch (kind) {
            case Kind::Spi:
                plugged.spi->Spi().goneFromCall = after;
                break;
            case Kind::Arduino:
                if (pick(2) == 0) {
                    plugged.arduino->Fault().dropEvery = static_cast<int>(200 + pick(2000));
                    fault = "every " + std::to_string(plugged.arduino->Fault().dropEvery) + "th byte lost";
                } else {
                    plugged.arduino->Fault().goneAfterCommands = after;
                }
                break;
            case Kind::Usbasp:
                plugged.usbasp->unplugAfterRequests = after;
                break;
        }
        std::vector<std::string> args{"-p", chip};
        const bool erase = pick(2) == 0, flash = pick(3) != 0, eeprom = pick(2) == 0, readBack = pick(2) == 0;
        if (erase) args.emplace_back("erase");
        if (flash) args.insert(args.end(), {"write-flash", File("code.hex")});
        if (eeprom) args.insert(args.end(), {"write-eeprom", File("data.eep")});
        if (readBack || args.size() == 2) args.insert(args.end(), {"read-flash", File("out.bin")});
        fs::remove(File("out.bin"));
        std::string shown = NameOf(kind) + std::string(" ") + fault + ":";
        for (const std::string& arg : args) shown += " " + arg;
        SCOPED_TRACE(shown);
        const Outcome o = Run(plugged, args);
        if (o.status != 0) {
            EXPECT_EQ(o.out.find("Result: OK"), std::string::npos) << o.out;
            continue;
        }
        ++oks;
        EXPECT_NE(o.out.find("Result: OK"), std::string::npos) << o.out;
        const sim::SimChip& held = plugged.Chip();
        EXPECT_TRUE(!flash || prefixIs(held.Flash(), code));
        EXPECT_TRUE(!eeprom || prefixIs(held.Eeprom(), data));
        if (fs::exists(File("out.bin"))) {
            const std::vector<std::uint8_t> out = ReadBytes(File("out.bin"));
            EXPECT_TRUE(std::equal(out.begin(), out.end(), held.Flash().begin(), held.Flash().end()));
        }
    }
    // Both ends occur, or the sweep shows nothing.
    EXPECT_GT(oks, 3);
    EXPECT_LT(oks, kJobs - 3);
}

}  // namespace
}  // namespace pravix::cli
