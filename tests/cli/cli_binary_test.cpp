// pravix-cli itself, run as a production script would run it, against simulated chips
// in virtual time. Each test runs a copy of the program in a folder of its own, so the
// setting.ini and Meldra.chip beside it are the test's.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "images/intel_hex.h"
#include "library/device_library.h"
#include "library/lockout_guard.h"
#include "sim/sim_chip.h"
#include "tests/cli/shipped_devices.h"
#include "tests/support/message_recorder.h"
#include "tests/support/temp_dir.h"

namespace pravix::cli {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadText;
using testing::WriteBytes;
using testing::WriteText;

// What one finished run left behind. The status stays -1 when the program did not end by a normal
// exit, for example when a signal or the alarm killed it, so such a run matches none of the
// statuses 0, 1 and 2 the tests expect.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The child's language comes from LANG alone, whatever the test's own environment.
void UseLocale(const std::string& locale) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "PRAVIX_LANG"}) ::unsetenv(name);
    ::setenv("LANG", locale.c_str(), 1);
}

bool HasNoCjk(const std::string& text) {
    // UTF-8 lead bytes of U+3000 to U+9FFF (CJK punctuation, kana, ideographs) and
    // of the full-width forms U+FF00 to U+FFEF.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE3 && c <= 0xE9) return false;
        if (c == 0xEF && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xBC &&
            static_cast<unsigned char>(text[i + 1]) <= 0xBF) {
            return false;
        }
    }
    return true;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path program = PRAVIX_CLI_PATH;
        std::error_code ec;
        // The error_code overload reports a failure instead of throwing. A hard link cannot cross
        // file systems, so when the temporary folder lies on another one the program is copied. A
        // link shares its contents with the built program, so a test must not write to the file
        // Program() names.
        fs::create_hard_link(program, Program(), ec);
        if (ec) fs::copy_file(program, Program());
        fs::copy_file(program.parent_path() / "Meldra.chip", dir_.File("Meldra.chip"));
    }

    std::string Program() const { return dir_.File("pravix-cli"); }
    std::string File(const std::string& name) const { return dir_.File(name); }

    // fileSizeLimit: no file of the program may grow past it, as on a full disk.
    // virtualTime: as the tests run the program; off for a port that is not simulated.
    Outcome Run(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY,
                bool virtualTime = true) {
        const std::string outPath = File("stdout.txt");
        const std::string errPath = File("stderr.txt");
        std::vector<std::string> all{Program()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            if (virtualTime) ::setenv("PRAVIX_VIRTUAL_TIME", "1", 1);
            UseLocale(locale_);
            if (!pravixLang_.empty()) ::setenv("PRAVIX_LANG", pravixLang_.c_str(), 1);
            if (fileSizeLimit != RLIM_INFINITY) {
                // Ignored, the signal turns a write past the limit into a plain error.
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::alarm(120);  // survives exec: a program that hangs fails the test instead
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        Outcome outcome;
        int wstatus = 0;
        if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
            outcome.status = WEXITSTATUS(wstatus);
        }
        outcome.out = ReadText(outPath);
        outcome.err = ReadText(errPath);
        return outcome;
    }

    // A chip as the state file left it.
    std::unique_ptr<sim::SimChip> ChipIn(const std::string& device, const std::string& state) {
        // Each call builds a fresh chip object and loads the file into it, so the chip returned is
        // a snapshot; later runs of the program do not show in it. The check is an EXPECT because
        // ASSERT cannot be used in a function that returns a value: after a failed load the test
        // goes on with the chip as it is.
        auto chip = sim::MakeChip(device, chipClock_);
        std::string error;
        EXPECT_TRUE(chip->LoadState(state, error)) << error;
        return chip;
    }

    // The same size and seed give the same bytes on every platform, since the standard fixes the
    // output sequence of mt19937. Each byte is the low 8 bits of one 32-bit draw. Different seeds
    // keep the contents of different files in a test apart.
    static std::vector<std::uint8_t> Random(std::size_t size, unsigned seed) {
        std::mt19937 random(seed);
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        return bytes;
    }

    // The locale the program runs in: the suite's own Chinese, whose log lines the
    // tests quote, unless a test says otherwise.
    std::string locale_ = "zh_CN.UTF-8";
    std::string pravixLang_;
    // Where the project's own readers report the files a run left behind.
    testing::MessageRecorder messages;
    testing::TempDir dir_;
    // The time of the chips the test builds itself to prepare or read a state file.
    VirtualClock chipClock_;
};

std::size_t CountOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

// A usage error is one line on stderr and nothing else.
void ExpectUsageError(const Outcome& o, const std::string& says) {
    // Status 2 stands for a request that was refused, in contrast to 1 for a job that ran and
    // failed.
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(says), std::string::npos) << o.err;
    // Exactly one newline: a second message, or a message without its line end, fails here.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

// The rows run in order and are not independent: all rows of a device share one state file, so a
// verify or read finds what an earlier row wrote. Moving a write in front of the erase, or a
// verify in front of its write, changes what the later rows test.
TEST_F(CliTest, EveryCommandOnAnAvrAndAn8051Chip) {
    WriteBytes(File("code.bin"), Random(700, 1));
    WriteBytes(File("data.bin"), Random(100, 2));
    struct Case {
        const char* device;
        std::vector<std::string> command;
        int status;
    };
    const Case cases[] = {
        {"ATmega8", {"detect"}, 0},
        {"ATmega8", {"erase"}, 0},
        {"ATmega8", {"erase-eeprom"}, 0},
        {"ATmega8", {"write-flash", File("code.bin")}, 0},
        {"ATmega8", {"verify-flash", File("code.bin")}, 0},
        {"ATmega8", {"read-flash", File("m8.bin")}, 0},
        {"ATmega8", {"write-eeprom", File("data.bin")}, 0},
        {"ATmega8", {"verify-eeprom", File("data.bin")}, 0},
        {"ATmega8", {"read-eeprom", File("m8.eep")}, 0},
        {"ATmega8", {"read-settings"}, 0},
        {"ATmega8", {"write-settings", "0x00098780"}, 0},
        {"AT89S52", {"detect"}, 0},
        {"AT89S52", {"erase"}, 0},
        {"AT89S52", {"write-flash", File("code.bin")}, 0},
        {"AT89S52", {"verify-flash", File("code.bin")}, 0},
        {"AT89S52", {"read-flash", File("s52.hex")}, 0},
        {"AT89S52", {"read-settings"}, 0},
        {"AT89S52", {"write-settings", "0"}, 0},
        // The device has no EEPROM, as the window would refuse.
        {"AT89S52", {"erase-eeprom"}, 2},
        {"AT89S52", {"read-eeprom", File("none.bin")}, 2},
        // A chip of the other kind is not detected by the selected device's algorithm.
        {"AT89S52", {"-p", "ATmega8", "detect"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.command.front());
        // The port and the state file follow the device of the row. The last row adds a second
        // `-p` behind this one; it expects status 1, so the later `-p` has to win over the
        // earlier: an AT89S52 on the cable, addressed as an ATmega8.
        std::vector<std::string> args{"-p", c.device, "-P", std::string("sim:") + c.device, "--sim-state",
                                      File(std::string(c.device) + ".state")};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, c.status) << o.out << o.err;
        // A refused request has no job and so no result line to look for.
        if (c.status != 2) {
            EXPECT_NE(o.out.find(c.status == 0 ? "Result: OK" : "Result: FAILED"), std::string::npos);
        }
    }
    // The erase came before the write in each list, so the reads hold the file.
    const std::vector<std::uint8_t> code = ReadBytes(File("code.bin"));
    const std::vector<std::uint8_t> m8 = ReadBytes(File("m8.bin"));
    // The file has the size of the whole Flash although 700 bytes were written. The ASSERT also
    // guards the comparison below, which would read past the end of a shorter vector.
    ASSERT_EQ(m8.size(), 8192u);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), m8.begin()));
    // The name's extension picks the format: `.eep` gives Intel HEX, whose records begin with a
    // colon, while the `.bin` above is compared as raw bytes.
    EXPECT_EQ(ReadText(File("m8.eep")).substr(0, 1), ":");
    EXPECT_FALSE(fs::exists(File("none.bin")));
}

TEST_F(CliTest, WriteVerifyAndReadBackAcrossTwoRunsThroughTheStateFile) {
    const std::vector<std::uint8_t> code = Random(3000, 3);
    const std::vector<std::uint8_t> data = Random(512, 4);
    WriteBytes(File("code.bin"), code);
    WriteBytes(File("data.bin"), data);
    const std::vector<std::string> bench{"-p", "atmega8", "-P", "sim:ATmega8", "--sim-state", File("m8.state")};

    std::vector<std::string> first = bench;
    for (const char* a : {"write-eeprom", "data.bin", "write-flash", "code.bin", "erase"}) {
        first.push_back(a == std::string("data.bin") || a == std::string("code.bin") ? File(a) : a);
    }
    const Outcome written = Run(first);
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    // The stages ran in the engine's order, not the command line's.
    EXPECT_LT(written.out.find("擦除器件...完成"), written.out.find("写FLASH ROM(3000字节)...完成"));
    EXPECT_LT(written.out.find("写FLASH ROM"), written.out.find("写EEPROM(512字节)...完成"));

    std::vector<std::string> second = bench;
    for (const std::string& a : {std::string("verify-flash"), File("code.bin"), std::string("verify-eeprom"),
                                 File("data.bin"), std::string("read-flash"), File("back.hex"),
                                 std::string("read-eeprom"), File("back.EEP")}) {
        second.push_back(a);
    }
    const Outcome verified = Run(second);
    ASSERT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("校验FLASH ROM数据...OK\n"), std::string::npos);
    EXPECT_NE(verified.out.find("校验EEPROM数据...OK\n"), std::string::npos);

    // The HEX files read back through the project's reader as the chip's contents,
    // sized to the device.
    std::vector<std::uint8_t> image(kImageSize);
    ASSERT_EQ(ConvertIntelHex(ReadText(File("back.hex")), ImageSpan(image.data(), kImageSize), messages), 8192);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + 3000, image.begin() + 8192, [](std::uint8_t b) { return b == 0xFF; }));
    ASSERT_EQ(ConvertIntelHex(ReadText(File("back.EEP")), ImageSpan(image.data(), kImageSize), messages), 512);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin()));
}

TEST_F(CliTest, VerifyMismatchFailsWithOrWithoutTheByteList) {
    std::vector<std::uint8_t> code = Random(64, 5);
    WriteBytes(File("code.bin"), code);
    const std::vector<std::string> bench{"-p", "AT89S52", "-P", "sim:AT89S52", "--sim-state", File("s52.state")};
    std::vector<std::string> write = bench;
    write.insert(write.end(), {"erase", "write-flash", File("code.bin")});
    ASSERT_EQ(Run(write).status, 0);

    code[10] ^= 0xFF;
    code[20] ^= 0xFF;
    WriteBytes(File("other.bin"), code);
    std::vector<std::string> verify = bench;
    verify.insert(verify.end(), {"verify-flash", File("other.bin"), "read-flash", File("kept.bin")});
    const Outcome detailed = Run(verify);
    EXPECT_EQ(detailed.status, 1);
    EXPECT_NE(detailed.out.find("     2-地址:0014,"), std::string::npos) << detailed.out;
    EXPECT_NE(detailed.out.find("发现FLASH ROM中2个字节不对!"), std::string::npos);
    EXPECT_NE(detailed.out.find("Result: FAILED"), std::string::npos);
    const std::string told =
        "pravix-cli: the Flash verify failed: found 2 bytes that differ from the file, the first at address 0x000A\n";
    EXPECT_EQ(detailed.err, told);
    // A failed job leaves no read file behind.
    EXPECT_FALSE(fs::exists(File("kept.bin")));

    verify.insert(verify.begin(), {"--no-detail", "-q"});
    const Outcome quiet = Run(verify);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "Result: FAILED\n");
    EXPECT_EQ(quiet.err, told);
}

// The search must tell apart an 8051 part and an AVR, which are addressed by different algorithms,
// so one chip of each kind is tried.
TEST_F(CliTest, AutoDetectFindsAChipOfEitherKind) {
    for (const char* chip : {"AT89S52", "ATmega16"}) {
        SCOPED_TRACE(chip);
        // No `--sim-state` here: neither chip depends on an earlier run. Both rounds write
        // read.bin, so the second also replaces a read file left by the first.
        const Outcome o = Run({"-p", "auto", "-P", std::string("sim:") + chip, "read-flash", File("read.bin")});
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find(std::string("Found device: ") + chip), std::string::npos) << o.out;
        // The read is sized by the device found.
        EXPECT_EQ(fs::file_size(File("read.bin")), std::string(chip) == "AT89S52" ? 8192u : 16384u);
    }
    // An empty cable is a job that ran and found nothing, hence status 1. Status 2 is kept for
    // requests that are refused before a job.
    const Outcome none = Run({"-p", "auto", "-P", "sim:none", "detect"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no device of the library found"), std::string::npos) << none.err;
}

TEST_F(CliTest, BadHexFileProgramsNothing) {
    const std::vector<std::uint8_t> code = Random(256, 6);
    WriteBytes(File("code.bin"), code);
    const std::vector<std::string> bench{"-p", "ATmega8", "-P", "sim:ATmega8", "--sim-state", File("m8.state")};
    std::vector<std::string> write = bench;
    write.insert(write.end(), {"write-flash", File("code.bin")});
    ASSERT_EQ(Run(write).status, 0);
    const std::string before = ReadText(File("m8.state"));

    // Good records first, then a broken one: a half-converted image must not be written.
    WriteText(File("bad.hex"), ":020000000102FB\r\n:10001000ZZ\r\n:00000001FF\r\n");
    WriteText(File("no-end.hex"), ":020000000102FB\r\n");
    WriteText(File("corrupted.hex"), ":020000000102FB\r\n:02001000AABB8A\r\n:00000001FF\r\n");
    WriteText(File("end-only.hex"), ":00000001FF\r\n");
    WriteText(File("empty.bin"), "");
    // Two images laid over each other: the third record gives address 0 another value.
    WriteText(File("overlap.hex"), ":020000000102FB\r\n:02001000AABB89\r\n:0100000009F6\r\n:00000001FF\r\n");
    const std::pair<const char*, const char*> files[] = {
        {"bad.hex", "(line 2: a character that is no hexadecimal digit)"},
        {"no-end.hex", "(no end record \":00000001FF\")"},
        {"corrupted.hex", "(line 2: a wrong or missing checksum)"},
        {"end-only.hex", "(the file defines no data)"},
        {"empty.bin", "(the file defines no data)"},
        {"overlap.hex", "(lines 1 and 3 give address 0x0000 different values)"},
    };
    for (const auto& [name, reason] : files) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = bench;
        args.insert(args.end(), {"erase", "write-flash", File(name)});
        const Outcome o = Run(args);
        ExpectUsageError(o, "cannot load the Flash file");
        EXPECT_NE(o.err.find(reason), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("擦除器件"), std::string::npos);
        EXPECT_EQ(ReadText(File("m8.state")), before);
    }
    const auto chip = ChipIn("ATmega8", File("m8.state"));
    EXPECT_TRUE(std::equal(code.begin(), code.end(), chip->Flash().begin()));

    // A record that repeats a byte with the same value is no conflict.
    WriteText(File("repeated.hex"), ":020000000102FB\r\n:0100000001FE\r\n:00000001FF\r\n");
    std::vector<std::string> args = bench;
    args.insert(args.end(), {"erase", "write-flash", File("repeated.hex")});
    const Outcome repeated = Run(args);
    EXPECT_EQ(repeated.status, 0) << repeated.err;
    EXPECT_EQ(ChipIn("ATmega8", File("m8.state"))->Flash()[1], 0x02);
}

TEST_F(CliTest, WrongDevicePortOrFileIsAUsageError) {
    WriteText(File("bad.state"), "not a chip\n");
    struct Case {
        std::vector<std::string> args;
        const char* says;
        bool virtualTime = true;
    };
    const std::string onlySimulated =
        "PRAVIX_VIRTUAL_TIME is for the simulated port only: unset it or use -P sim:NAME; nothing was done";
    const Case cases[] = {
        {{"-p", "ATmega9", "-P", "sim:ATmega8", "detect"}, "no device \"ATmega9\""},
        {{"-p", "ATmega8", "-P", "/dev/parport-none", "detect"}, "cannot open the port \"/dev/parport-none\"",
         false},
        {{"-p", "ATmega8", "-P", "lpt1", "detect"}, "cannot open the port \"lpt1\""},
        {{"-p", "ATmega8", "-P", "gpio:/dev/gpiochip-none", "detect"},
         "gpio:/dev/gpiochip-none: no such GPIO chip", false},
        // Refused before the port is opened: the GPIO chip would not be found either.
        {{"-p", "ATmega8", "-P", "gpio:/dev/gpiochip-none", "detect"}, onlySimulated.c_str()},
        {{"-p", "ATmega8", "-P", "/dev/parport-none", "detect"}, onlySimulated.c_str()},
        {{"-p", "ATmega8", "-P", "sim:ATmega8", "--sim-state", File("bad.state"), "detect"}, "cannot open the port"},
        {{"-p", "ATmega8", "-P", "/dev/parport-none", "--sim-state", File("x.state"), "detect"}, "-P sim:NAME"},
        {{"-p", "ATmega8", "-P", "sim:ATmega8", "write-flash", File("missing.bin")}, "cannot load the Flash file"},
        {{"-p", "ATmega8", "-P", "sim:ATmega8", "-c", File("missing.ini"), "detect"}, "cannot read the cable file"},
        {{"-L", File("missing.chip"), "devices"}, "cannot read the device library"},
        {{"-p", "ATmega8", "-P", "sim:ATmega8", "read-flash", File("no-folder/x.bin")}, "cannot write"},
        {{"-p", "ATmega8", "-s", "200", "detect"}, "speed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ExpectUsageError(Run(c.args, RLIM_INFINITY, c.virtualTime), c.says);
    }
}

// Files the program reads but cannot make sense of are refused before the chip is
// touched, each with the file, the key and what it takes; the chip keeps what it held.
TEST_F(CliTest, SettingsAndCableFilesThatMakeNoSenseAreRefusedNamingTheKey) {
    WriteBytes(File("code.bin"), Random(200, 16));
    const std::vector<std::string> bench{"-p", "ATmega8", "-P", "sim:ATmega8", "--sim-state", File("m8.state")};
    std::vector<std::string> write = bench;
    write.insert(write.end(), {"erase", "write-flash", File("code.bin")});
    ASSERT_EQ(Run(write).status, 0);
    const std::string before = ReadText(File("m8.state"));

    const std::string pins = "[引脚控制]\r\n";
    const std::string outputPins = " takes an output pin: 1 to 9, 14, 16 or 17";
    struct Case {
        const char* name;
        std::string settings;  // setting.ini; "" = none
        std::string cable;     // cable.ini, named with -c; "" = none
        std::string says;
    };
    const Case cases[] = {
        {"settings with NUL bytes", std::string("[ISP]\r\nspeed=100\r\n\0\0", 20), "",
         "setting.ini\": line 3 holds a NUL byte, so it is no text file; correct or remove it"},
        {"settings in UTF-16", std::string("\xFF\xFE[\0I\0S\0P\0]\0", 12), "", "setting.ini\": it is UTF-16 text"},
        {"binary settings", "\x7F" "ELF\x02\x01\x01", "", "setting.ini\": line 1 holds a control character"},
        {"speed far too high", "[ISP]\r\nspeed=99999\r\n", "",
         "setting.ini gives speed=99999 in section [ISP], outside 0 to 100; correct it or give -s N"},
        {"negative speed", "[ISP]\r\nspeed=-7\r\n", "", "setting.ini gives speed=-7 in section [ISP], outside 0 to 100"},
        {"speed too long for its field", "[ISP]\r\nspeed=4294967396\r\n", "",
         "setting.ini gives speed=4294967396 in section [ISP], outside 0 to 100"},
        {"check detail in words", "[PROG]\r\ncheck detail=yes\r\n", "",
         "setting.ini gives check detail=yes in section [PROG], outside -2147483648 to 2147483647; correct it"},
        {"empty cable file", "", "", "cable.ini\": it gives no value of the cable map"},
        {"cable file cut off", "", pins + "MOSI=2\r\nMIS",
         "cable.ini\": line 3 is no [section], key=value or comment, so the file is cut off or damaged"},
        {"binary cable file", "", std::string("\x1F\x8B\x08\0", 4), "cable.ini\": line 1 holds a control character"},
        {"MOSI on no pin", "", pins + "MOSI=999\r\n",
         "cable.ini\" gives MOSI=999 in section [引脚控制], which is no pin of the port; MOSI" + outputPins},
        {"MISO not wired", "", pins + "MISO=0\r\n",
         "cable.ini\" leaves MISO in section [引脚控制] unwired; MISO takes a pin from 1 to 17"},
        {"SCK on an input pin", "", pins + "SCK=15\r\n",
         "cable.ini\" gives SCK=15 in section [引脚控制], an input pin the port cannot drive; SCK" + outputPins},
        {"OE out of range", "", pins + "OE=-3\r\n",
         "gives OE=-3 in section [引脚控制], which is no pin of the port; OE takes 0 (not wired) or an output pin"},
        {"MOSI with a letter for a digit", "", pins + "MOSI=1O\r\n",
         "cable.ini\" gives MOSI=1O in section [引脚控制], which is no number; MOSI" + outputPins},
        {"the settings' cable file", "[ISP]\r\nconfig=" + File("cable.ini") + "\r\n", pins + "RST=0\r\n",
         "cable.ini\" leaves RST in section [引脚控制] unwired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(File("setting.ini"));
        fs::remove(File("cable.ini"));
        if (!c.settings.empty()) WriteText(File("setting.ini"), c.settings);
        std::vector<std::string> args = bench;
        const bool ownCable = !c.cable.empty() || c.settings.empty();
        if (ownCable) {
            WriteText(File("cable.ini"), c.cable);
            if (c.settings.empty()) args.insert(args.end(), {"-c", File("cable.ini")});
        }
        args.insert(args.end(), {"erase", "write-flash", File("code.bin")});
        const Outcome o = Run(args);
        ExpectUsageError(o, c.says);
        EXPECT_EQ(o.out.find("擦除器件"), std::string::npos) << "the job ran";
        EXPECT_EQ(ReadText(File("m8.state")), before);
    }

    // Where -s stands in for the setting, the run goes on and says so.
    WriteText(File("setting.ini"), "[ISP]\r\nspeed=-7\r\n");
    fs::remove(File("cable.ini"));
    std::vector<std::string> args = bench;
    args.insert(args.end(), {"-s", "100", "detect"});
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "pravix-cli: warning: setting.ini gives speed=-7 in section [ISP], outside 0 to 100; -s 100 is "
                     "used\n");
    // A setting of the window's alone does not stop the command line.
    WriteText(File("setting.ini"), "[HOTKEY]\r\nkey=F5\r\n");
    const Outcome windowOnly = Run(args);
    EXPECT_EQ(windowOnly.status, 0) << windowOnly.err;
    EXPECT_EQ(windowOnly.err, "pravix-cli: warning: setting.ini gives key=F5 in section [HOTKEY], outside -2147483648 "
                              "to 2147483647; Pravix uses the default 80 in its place\n");
    // Listing the library needs no speed.
    EXPECT_EQ(Run({"devices"}).status, 0);
}

TEST_F(CliTest, APortAddressOutsideTheIoSpaceIsAUsageError) {
    for (const char* port : {"-1", "65536", "4294967295"}) {
        SCOPED_TRACE(port);
        WriteText(File("setting.ini"), std::string("[ISP]\r\nport=") + port + "\r\n");
        ExpectUsageError(Run({"-p", "ATmega8", "-P", "sim:ATmega8", "detect"}), std::string("setting.ini gives port=") + port);
    }
    WriteText(File("setting.ini"), "[ISP]\r\nport=65535\r\n");
    EXPECT_EQ(Run({"-p", "ATmega8", "-P", "sim:ATmega8", "detect"}).status, 0);
}

// Read files are written only over our own regular files; anything else is refused
// before the job, with nothing written and no temporary file left.
TEST_F(CliTest, RefusesToReplaceWhatIsNotItsOwnRegularFile) {
    // Opening a FIFO for writing waits until somebody reads it. A program that opened the file
    // before looking at its type would hang here until its alarm ended it.
    ASSERT_EQ(::mkfifo(File("out.fifo").c_str(), 0600), 0);
    fs::create_directory(File("out.folder"));
    WriteText(File("readonly.hex"), "keep");
    // All write permissions are removed. A program that writes a new file and renames it over the
    // old one needs write permission for the folder alone, so the file's own mode has to be looked
    // at to keep it.
    fs::permissions(File("readonly.hex"), fs::perms::owner_read | fs::perms::group_read);
    // Device 1,3 is the null device. Creating a node needs privileges a normal user lacks, so a
    // failure is remembered and not counted as an error.
    const bool haveDevice = ::mknod(File("null.dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const struct {
        const char* name;
        std::string path;
        const char* says;
    } cases[] = {
        {"FIFO", File("out.fifo"), "out.fifo\" is not a regular file"},
        {"folder", File("out.folder"), "out.folder\" (it is a folder)"},
        {"read-only file", File("readonly.hex"), "readonly.hex\" is read-only"},
        {"character device", File("null.dev"), "null.dev\" is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status looks at the entry itself and does not follow a link. A path may be
        // absent here only when the node could not be made; if mknod succeeded, the ASSERT fails
        // instead of skipping the row.
        if (!fs::exists(fs::symlink_status(c.path))) {
            ASSERT_FALSE(haveDevice);
            std::printf("[  SKIPPED ] row \"%s\": no device nodes here\n", c.name);
            continue;
        }
        // Kept for the comparison after the run: a program that replaced the entry by a regular
        // file would leave the same name but another type.
        const auto type = fs::symlink_status(c.path).type();
        const Outcome o = Run({"-p", "ATmega8", "-P", "sim:ATmega8", "read-eeprom", c.path});
        ExpectUsageError(o, c.says);
        EXPECT_EQ(o.out, "") << "the job ran";
        EXPECT_EQ(fs::symlink_status(c.path).type(), type);
    }
    EXPECT_EQ(ReadText(File("readonly.hex")), "keep");
    // A name that begins with a dot would be a temporary file left in the folder. The iterator
    // leaves out the entries `.` and `..`, and the test itself creates no such name.
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

// Input files that are no regular files are refused at once with the reason, never
// waited for or read to their end.
TEST_F(CliTest, RefusesInputsThatAreNoRegularFiles) {
    ASSERT_EQ(::mkfifo(File("cable.fifo").c_str(), 0600), 0);
    fs::create_directory(File("library.folder"));
    WriteText(File("huge.hex"), "");
    // Extending an empty file to 2^30 bytes (1 GiB) sets its size without writing the data, so the
    // test stays quick and, where the file system supports holes, takes next to no disk space. The
    // program has to judge the file by its size, before reading it.
    fs::resize_file(File("huge.hex"), std::uintmax_t{1} << 30);
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
        // Set for the row whose bad input is setting.ini itself. That file is read without being
        // named in the arguments, so a FIFO in its place would break the other rows too; it is
        // made just before its own run and removed right after it.
        bool settingsFifo = false;
    } cases[] = {
        {"endless device as image", {"-p", "ATmega8", "-P", "sim:ATmega8", "write-flash", "/dev/zero"},
         "\"/dev/zero\" is not a regular file"},
        {"over-size HEX file", {"-p", "ATmega8", "-P", "sim:ATmega8", "write-flash", File("huge.hex")},
         "huge.hex\" is too large"},
        {"folder as library", {"-L", File("library.folder"), "devices"}, "library.folder\" is a folder"},
        {"FIFO as cable file", {"-p", "ATmega8", "-P", "sim:ATmega8", "-c", File("cable.fifo"), "detect"},
         "cable.fifo\" is not a regular file"},
        {"FIFO as setting.ini", {"-p", "ATmega8", "-P", "sim:ATmega8", "detect"},
         "setting.ini\" is not a regular file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.settingsFifo) {
            ASSERT_EQ(::mkfifo(File("setting.ini").c_str(), 0600), 0);
        }
        ExpectUsageError(Run(c.args), c.says);
        if (c.settingsFifo) fs::remove(File("setting.ini"));
    }
}

TEST_F(CliTest, LogsAGbkFileNameAsUtf8) {
    // The four bytes are the GBK codes of the two characters in the expected log line below. The
    // system takes file names as plain bytes, so such a name is valid although it is not UTF-8.
    const std::string gbkName = File("\xB2\xE2\xCA\xD4.bin");
    WriteBytes(gbkName, {1, 2, 3});
    const Outcome o = Run({"-p", "ATmega8", "-P", "sim:ATmega8", "write-flash", gbkName});
    EXPECT_EQ(o.status, 0) << o.err;
    // File names in the log are UTF-8, like the text around them, while the file is opened under
    // its original bytes: status 0 above shows that it was found.
    EXPECT_NE(o.out.find("读入FLASH ROM文件:" + File("测试.bin")), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("\xB2\xE2"), std::string::npos);
}

TEST_F(CliTest, DefaultsComeFromSettingIniWhichStaysUntouched) {
    // Index 1 of the shipped library is the AT89S52; detection alone keeps the settings
    // value free of anything the device could not take.
    const std::string ini =
        "[ISP]\r\ndevice=sim:AT89S52\r\nspeed=100\r\n[PROG]\r\nchip select=1\r\n";
    WriteText(File("setting.ini"), ini);
    const Outcome o = Run({"detect"});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("检测到器件:AT89S52"), std::string::npos);
    EXPECT_EQ(ReadText(File("setting.ini")), ini);

    WriteText(File("setting.ini"), "[ISP]\r\ndevice=sim:AT89S52\r\n[PROG]\r\nchip select=999\r\n");
    ExpectUsageError(Run({"detect"}), "choose one with -p NAME");
}

// The first part runs without a setting.ini, so `auto` follows the built-in steps. The second part
// switches off every listed step but the settings write and looks at that one alone.
TEST_F(CliTest, AutoRunsTheProgSettingsWithTheGivenFiles) {
    const std::vector<std::uint8_t> code = Random(1000, 7);
    const std::vector<std::uint8_t> data = Random(300, 8);
    WriteBytes(File("code.bin"), code);
    WriteBytes(File("data.bin"), data);
    const std::vector<std::string> bench{"-p", "ATmega8", "-P", "sim:ATmega8", "--sim-state", File("m8.state")};

    std::vector<std::string> args = bench;
    // The default steps include the EEPROM, so a Flash file alone is not enough: the run is
    // refused with the name of the option that is absent. The arguments are kept and completed
    // below, which makes that file the one difference between refusal and success.
    args.insert(args.end(), {"auto", "--flash", File("code.bin")});
    ExpectUsageError(Run(args), "--eeprom FILE");

    args.insert(args.end(), {"--eeprom", File("data.bin")});
    const Outcome o = Run(args);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    // The lines of the default sequence. The Flash write counts the 1000 bytes of its file; the
    // EEPROM write counts 512, the whole memory, although the file has 300 bytes.
    for (const char* line : {"检测到器件:ATmega8", "擦除器件...完成", "写FLASH ROM(1000字节)...完成",
                             "校验FLASH ROM数据...OK", "写EEPROM(512字节)...完成", "校验EEPROM数据...OK"}) {
        EXPECT_NE(o.out.find(line), std::string::npos) << line;
    }
    const auto chip = ChipIn("ATmega8", File("m8.state"));
    EXPECT_TRUE(std::equal(code.begin(), code.end(), chip->Flash().begin()));
    // Compares the 300 bytes of the file, not the rest of the EEPROM.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->Eeprom().begin()));

    // Settings written by "write op": the library's default marks of the device.
    WriteText(File("setting.ini"), "[PROG]\r\nwrite op=1\r\nopen flash=0\r\nopen eeprom=0\r\ndetect=0\r\n"
                                   "erase flash=0\r\nwrite flash=0\r\ncheck flash=0\r\nerase eeprom=0\r\n"
                                   "write eeprom=0\r\ncheck eeprom=0\r\n");
    std::vector<std::string> settings = bench;
    // `read-settings` behind `auto` shows in the same run what the automatic job has written.
    settings.insert(settings.end(), {"auto", "read-settings"});
    const Outcome s = Run(settings);
    EXPECT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_NE(s.out.find("Settings value: 0x00098780"), std::string::npos) << s.out;
}

TEST_F(CliTest, ReadSettingsNamesEveryOption) {
    const std::vector<std::string> bench{"-p", "ATmega8", "-P", "sim:ATmega8", "--sim-state", File("m8.state")};
    std::vector<std::string> args = bench;
    // CKOPT (bit 18) programmed on top of the factory setting.
    args.insert(args.end(), {"write-settings", "0x000D8780", "read-settings"});
    const Outcome o = Run(args);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Settings value: 0x000D8780\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  bit 18 [x] CKOPT        oscillator option: full-swing crystal drive\n"), std::string::npos);
    EXPECT_NE(o.out.find("  bit  0 [ ] LB1          lock bit 1: programmed, no further Flash or EEPROM programming\n"), std::string::npos);
    EXPECT_NE(o.out.find("  bit 21 [ ] RSTDISBL     reset pin becomes an I/O pin: serial programming is gone\n"), std::string::npos);
    const auto chip = ChipIn("ATmega8", File("m8.state"));
    EXPECT_EQ(chip->FuseHigh() & 0x10, 0) << "CKOPT is programmed (0)";

    const Outcome quiet = Run({"-q", "-p", "ATmega8", "-P", "sim:ATmega8", "--sim-state", File("m8.state"),
                               "read-settings"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out.find("读器件设置"), std::string::npos);
    EXPECT_NE(quiet.out.find("Settings value: 0x000D8780\n"), std::string::npos);
}

TEST_F(CliTest, ASettingsBitTheChipKeepsFailsTheWrite) {
    const std::vector<std::string> bench{"-p", "ATmega8", "-P", "sim:ATmega8", "--sim-state", File("m8.state")};
    // Runs one settings write. The calls share the state file, so the second one meets the chip
    // with the lock bit the first has programmed.
    const auto run = [&](const std::string& value) {
        std::vector<std::string> args = bench;
        args.insert(args.end(), {"write-settings", value});
        return Run(args);
    };
    // The value is odd: bit 0, LB1, is set on top of the value the next run tries to write.
    ASSERT_EQ(run("0x000D8781").status, 0) << "LB1 programmed";
    // Only a chip erase clears a lock bit.
    const Outcome o = run("0x000D8780");
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    // The two values differ in the last digit, 1 against 0, and so in bit 0. The message has to
    // name that bit and say in which state the chip has kept it, because the write itself was
    // carried out without an error.
    EXPECT_NE(o.err.find("holds the settings value 0x000D8781, not the 0x000D8780 written: bit 0 LB1 (still "
                         "programmed)"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.out.find("Result: FAILED"), std::string::npos) << o.out;
}

TEST_F(CliTest, TheReadBackOfASettingsWriteCoversTheExtendedFuse) {
    const std::vector<std::string> bench{"-p", "ATmega328P", "-P", "sim:ATmega328P", "--sim-state", File("m328p.state")};
    const auto run = [&](const std::string& value) {
        std::vector<std::string> args = bench;
        args.insert(args.end(), {"write-settings", value});
        return Run(args);
    };
    const Outcome bod = run("0x00C9A740");  // BODLEVEL2..0 = 100 on the factory settings
    ASSERT_EQ(bod.status, 0) << bod.out << bod.err;
    EXPECT_EQ(ChipIn("ATmega328P", File("m328p.state"))->FuseExtended(), 0xFC);
    ASSERT_EQ(run("0x00C9A741").status, 0) << "LB1 programmed";
    // LB1 locks the fuses: the chip keeps its extended byte as it was.
    const Outcome o = run("0x0089A741");
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.err.find("holds the settings value 0x00C9A741, not the 0x0089A741 written: bit 22 BODLEVEL0 "
                         "(still programmed)"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(ChipIn("ATmega328P", File("m328p.state"))->FuseExtended(), 0xFC);
}

// Each row is a command that once ended in success, or touched the chip, although the
// chip did not end up holding what was asked. `chip` "none" is an empty cable.
TEST_F(CliTest, ResultsSayWhatTheChipHolds) {
    const std::vector<std::uint8_t> code = Random(700, 9);
    WriteBytes(File("code.bin"), code);
    WriteBytes(File("data.bin"), Random(100, 10));
    WriteBytes(File("big.bin"), Random(8193, 11));
    WriteText(File("far.hex"), ":02200000123498\n:00000001FF\n");
    WriteText(File("high.hex"), ":0410000001020304E2\n:00000001FF\n");
    fs::create_directory(File("folder"));
    DeviceLibrary huge;
    huge.Add(std::make_unique<DeviceRecord>(DeviceRecord{"HUGE", 5, 524288, 512, 5.0f, "LB1,LB2", "1E,93,07"}));
    ASSERT_TRUE(huge.Save(File("huge.chip"), messages));
    const std::string allOff =
        "[PROG]\r\ndetect=0\r\nerase flash=0\r\nwrite flash=0\r\ncheck flash=0\r\nerase eeprom=0\r\n"
        "write eeprom=0\r\ncheck eeprom=0\r\nwrite op=0\r\n";

    // The chips the rows start from; the ATmega8 keeps data above what the rows write.
    for (const char* chip : {"ATmega8", "AT89S52", "AT89S53", "ATmega16", "ATmega8515"}) {
        std::vector<std::string> args{"-s", "100", "-p", chip, "-P", std::string("sim:") + chip, "--sim-state",
                                      File(std::string(chip) + ".base"), "erase"};
        if (std::string(chip) == "ATmega8") args.insert(args.end(), {"write-flash", File("high.hex")});
        ASSERT_EQ(Run(args).status, 0) << chip;
    }

    struct Case {
        const char* name;
        const char* chip;
        std::vector<std::string> args;
        int status;
        bool chipChanged;
        std::string outEnds;  // the last lines on stdout
        std::string errSays;  // "": nothing on stderr
        std::string ini = "";
        rlim_t fileSizeLimit = RLIM_INFINITY;
        const char* named = nullptr;  // -p, when not the chip
    };
    const Case cases[] = {
        {"empty file to write", "ATmega8", {"erase", "write-flash", ""}, 2, false, "", "not an empty one"},
        {"empty file to verify", "ATmega8", {"verify-flash", ""}, 2, false, "", "not an empty one"},
        {"empty file to read into", "ATmega8", {"read-flash", ""}, 2, false, "", "not an empty one"},
        {"empty EEPROM file", "ATmega8", {"erase", "write-eeprom", ""}, 2, false, "", "not an empty one"},
        {"Flash write verified", "ATmega8", {"write-flash", File("code.bin")}, 0, true,
         "校验FLASH ROM数据...OK\nResult: OK (Flash verified)\n", ""},
        {"EEPROM write verified", "ATmega8", {"write-eeprom", File("data.bin")}, 0, true,
         "校验EEPROM数据...OK\nResult: OK (EEPROM verified)\n", ""},
        {"write without verify", "ATmega8", {"--no-verify", "write-flash", File("code.bin")}, 0, true,
         "写FLASH ROM(700字节)...完成\nResult: OK (Flash not verified)\n", ""},
        {"read file in a missing folder", "ATmega8",
         {"erase", "write-flash", File("code.bin"), "read-flash", File("none/out.bin")}, 2, false, "",
         "nothing was done"},
        {"read file that is a folder", "ATmega8", {"read-flash", File("folder")}, 2, false, "", "it is a folder"},
        {"read file behind a write", "ATmega8", {"write-flash", File("code.bin"), "read-flash", File("whole.bin")},
         0, true, "读FLASH ROM(8192字节)...完成\nResult: OK (Flash verified)\n", ""},
        {"read file that the disk cannot take", "ATmega8",
         {"write-flash", File("code.bin"), "read-flash", File("full.bin")}, 1, true, "Result: FAILED\n",
         "the chip was programmed", "", 4096},
        {"binary file past the Flash", "ATmega8", {"write-flash", File("big.bin")}, 2, false,
         "(8193字节).\n", "up to address 0x2000, past the 8192 bytes"},
        {"HEX record past the Flash", "ATmega8", {"erase", "write-flash", File("far.hex")}, 2, false,
         "(2字节).\n", "up to address 0x2001"},
        {"HEX record past the EEPROM", "ATmega8", {"verify-eeprom", File("far.hex")}, 2, false, "(2字节).\n",
         "past the 512 bytes"},
        {"lock mode out of order", "AT89S52", {"write-settings", "2"}, 2, false, "", "0, 1, 3 or 7"},
        {"settings bit without an option", "ATmega8", {"write-settings", "0x00498780"}, 2, false, "",
         "from 0 to 0x003FFFFF"},
        {"settings write that cannot be read back", "AT89S53", {"write-settings", "1"}, 0, true,
         "the value written is not checked\nResult: OK, but an AT89S53 cannot be told from an AT89S8252: no other "
         "kind of chip answered (settings not read back)\n",
         "cannot be checked"},
        {"settings that cannot be read shown", "AT89S53", {"write-settings", "1", "read-settings"}, 1, true,
         "Result: FAILED\n", "cannot read its settings"},
        {"chip of another device", "ATmega16", {"erase", "write-flash", File("code.bin")}, 1, false,
         "Result: FAILED\n", "signature 1E,94,03 is ATmega16, not ATmega8", "", RLIM_INFINITY, "ATmega8"},
        {"8051 chip of another device", "AT89S52", {"erase"}, 1, false, "Result: FAILED\n",
         "signature 1E,52,06 is AT89S52, not AT89S51", "", RLIM_INFINITY, "AT89S51"},
        {"detection finds another device", "ATmega16", {"detect", "erase"}, 1, false, "Result: FAILED\n",
         "is ATmega16, not ATmega8", "", RLIM_INFINITY, "ATmega8"},
        {"another device forced", "ATmega8515", {"-F", "write-flash", File("code.bin")}, 0, true,
         "Result: OK (Flash verified)\n", "warning: -F", "", RLIM_INFINITY, "ATmega8"},
        {"auto without a Flash file", "ATmega8", {"auto", "--eeprom", File("data.bin")}, 2, false,
         "(100字节).\n", "--flash FILE", "[PROG]\r\nopen flash=0\r\n"},
        {"auto with every step off", "ATmega8", {"auto"}, 2, false, "", "nothing to do", allOff},
        {"auto detection on an empty cable", "none", {"-p", "auto", "detect"}, 1, false, "Result: FAILED\n",
         "AT89S53 and AT89S8252 answer no signature"},
        {"device too large for the images", "ATmega8", {"-L", File("huge.chip"), "erase"}, 2, false, "",
         "more than the programmer can address", "", RLIM_INFINITY, "HUGE"},
        // Last, so that its stderr is the one left in stderr.txt.
        {"device without a signature", "AT89S53", {"write-flash", File("code.bin"), "read-flash", File("s53.bin")},
         0, true,
         "Result: OK, but an AT89S53 cannot be told from an AT89S8252: no other kind of chip answered (Flash "
         "verified)\n",
         "answers no signature, so the chip cannot be checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(File("setting.ini"));
        if (!c.ini.empty()) WriteText(File("setting.ini"), c.ini);
        const std::string chip = c.chip;
        const std::string state = File(chip + ".state");
        // The fastest line timing: the rows are about results, not bit timing.
        std::vector<std::string> args{"-s", "100", "-P", "sim:" + chip};
        if (chip != "none") {
            fs::copy_file(File(chip + ".base"), state, fs::copy_options::overwrite_existing);
            args.insert(args.end(), {"-p", c.named != nullptr ? c.named : chip, "--sim-state", state});
        }
        args.insert(args.end(), c.args.begin(), c.args.end());

        const Outcome o = Run(args, c.fileSizeLimit);
        EXPECT_EQ(o.status, c.status) << o.out << o.err;
        if (chip != "none") {
            EXPECT_EQ(ReadText(state) != ReadText(File(chip + ".base")), c.chipChanged);
        }
        EXPECT_TRUE(o.out.size() >= c.outEnds.size() && o.out.ends_with(c.outEnds)) << o.out;
        if (c.errSays.empty()) {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_NE(o.err.find(c.errSays), std::string::npos) << o.err;
        }
        if (c.status == 2) {
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }

        // The same run for a reader of English: the same outcome, and not one Chinese
        // word (the file names here are plain).
        if (chip != "none") fs::copy_file(File(chip + ".base"), state, fs::copy_options::overwrite_existing);
        locale_ = "C.UTF-8";
        const Outcome english = Run(args, c.fileSizeLimit);
        locale_ = "zh_CN.UTF-8";
        EXPECT_EQ(english.status, c.status) << english.out << english.err;
        EXPECT_TRUE(HasNoCjk(english.out)) << english.out;
        EXPECT_TRUE(HasNoCjk(english.err)) << english.err;
    }

    // Said once, although the run has a job for the write and one for the read file.
    EXPECT_EQ(ReadText(File("stderr.txt")).find("no signature"), ReadText(File("stderr.txt")).rfind("no signature"));

    // The read file is the chip's whole memory, the data above the written part too.
    const std::vector<std::uint8_t> whole = ReadBytes(File("whole.bin"));
    ASSERT_EQ(whole.size(), 8192u);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), whole.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(whole.begin() + 0x1000, whole.begin() + 0x1004),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST_F(CliTest, TheLogFollowsTheLocaleUnlessPravixLangOrLangSaysOtherwise) {
    WriteBytes(File("code.bin"), Random(300, 12));
    const std::vector<std::string> job{"-p",          "ATmega8",    "-P",          "sim:ATmega8",   "--sim-state",
                                       File("m8.state"), "detect",   "erase",       "write-flash",   File("code.bin"),
                                       "verify-flash", File("code.bin"), "read-flash", File("m8.bin"), "read-settings"};
    const auto run = [&](const char* locale, const char* pravixLang, std::vector<std::string> options) {
        locale_ = locale;
        pravixLang_ = pravixLang;
        options.insert(options.end(), job.begin(), job.end());
        const Outcome o = Run(options);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        return o;
    };
    const char* chinese = "擦除器件...完成\n写FLASH ROM(300字节)...完成\n";
    const char* english = "Erasing the device...done\nWriting FLASH ROM (300 bytes)...done\n";
    struct Case {
        const char* name;
        const char* locale;
        const char* pravixLang;
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        {"C locale", "C.UTF-8", "", {}, english},
        {"English locale", "en_US.UTF-8", "", {}, english},
        {"Chinese locale", "zh_CN.UTF-8", "", {}, chinese},
        {"PRAVIX_LANG over the locale", "zh_CN.UTF-8", "en", {}, english},
        {"--lang over PRAVIX_LANG", "C.UTF-8", "en", {"--lang", "zh"}, chinese},
        {"--lang over the locale", "zh_CN.UTF-8", "", {"--lang=en"}, english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(c.locale, c.pravixLang, c.options);
        EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
        // The program's own lines are English in either language.
        EXPECT_NE(o.out.find("Result: OK (Flash verified)"), std::string::npos) << o.out;
        if (c.says == english) {
            EXPECT_TRUE(HasNoCjk(o.out + o.err)) << o.out << o.err;
            EXPECT_NE(o.out.find("Signature read=1E,93,07\nDetected device: ATmega8 (ATmega8A)   FLASH ROM: 8192 bytes"),
                      std::string::npos)
                << o.out;
        }
    }
    locale_ = "zh_CN.UTF-8";
    pravixLang_.clear();
    ExpectUsageError(Run({"--lang", "fr", "devices"}), "language \"fr\" is neither zh nor en");
}

// Firmware keeps calibration values and serial numbers in the EEPROM: a file that
// names some bytes must leave every other byte as the chip holds it.
// The 8051 parts as a new user meets them: the wrong chip in the socket, a patch
// of one byte, a read behind lock bits, a dead MISO, a pulled cable and an empty
// socket. Each row gives the exit status, the line on stderr, whether the chip
// changed and what the read file holds.
TEST_F(CliTest, NoFalseOkOnTheAt89sParts) {
    const std::vector<std::uint8_t> code = Random(700, 33);
    WriteBytes(File("code.bin"), code);
    WriteText(File("patch.hex"), ":011000005A95\n:00000001FF\n");
    WriteBytes(File("data.bin"), Random(100, 34));
    // The chips the rows start from: programmed with code.bin, or as they come.
    for (const char* chip : {"AT89S8252", "AT89S53", "AT89S51"}) {
        ASSERT_EQ(Run({"-s", "100", "-p", chip, "-P", std::string("sim:") + chip, "--sim-state",
                       File(std::string(chip) + ".base"), "erase", "write-flash", File("code.bin")})
                      .status,
                  0)
            << chip;
    }
    ASSERT_EQ(Run({"-s", "100", "-p", "ATmega162", "-P", "sim:ATmega162", "--sim-state", File("ATmega162.base"),
                   "erase"})
                  .status,
              0);
    ASSERT_EQ(Run({"-s", "100", "-p", "AT89S51", "-P", "sim:AT89S51", "--sim-state", File("locked.base"), "erase",
                   "write-flash", File("code.bin"), "write-settings", "3"})
                  .status,
              0);
    const std::vector<std::uint8_t> noFile{0xEE};  // the read file must not exist

    struct Case {
        const char* name;
        const char* chip;     // the model, and the base state the row starts from
        const char* base;
        std::string options;  // after "sim:CHIP"
        const char* named;
        std::vector<std::string> args;
        int status;
        bool chipChanged;
        std::string outEnds;
        std::string errSays;
        std::vector<std::uint8_t> readFile;  // its first bytes; {} = none asked
    };
    const Case cases[] = {
        {"an AVR in the socket of an AT89S8252", "ATmega162", "ATmega162", "", "AT89S8252", {"erase"}, 1, false,
         "Result: FAILED\n",
         "signature 1E,94,04 is ATmega162, not AT89S8252; nothing was erased or written", {}},
        {"an AT89S8252 named for an AT89S53", "AT89S53", "AT89S53", "", "AT89S8252",
         {"write-eeprom", File("data.bin")}, 0, true,
         "Result: OK, but an AT89S8252 cannot be told from an AT89S53: no other kind of chip answered (EEPROM "
         "verified)\n",
         "if the chip is AT89S53, which has no EEPROM, the EEPROM write changes its Flash instead", {}},
        {"a one-byte patch", "AT89S8252", "AT89S8252", "", "AT89S8252",
         {"write-flash", File("patch.hex"), "read-flash", File("patched.bin")}, 0, true,
         "Result: OK, but an AT89S8252 cannot be told from an AT89S53: no other kind of chip answered (Flash "
         "verified)\n",
         "answers no signature", code},
        {"a read asked with a lock-bit write", "AT89S51", "AT89S51", "", "AT89S51",
         {"erase", "write-flash", File("code.bin"), "write-settings", "3", "read-flash", File("first.bin")}, 0, true,
         "Result: OK (Flash verified)\n", "", code},
        {"a read the lock bits forbid", "AT89S51", "locked", "", "AT89S51", {"read-flash", File("locked.bin")}, 1,
         false, "Result: FAILED\n", "the chip's lock bits forbid reading it", noFile},
        {"a dead MISO", "AT89S53", "AT89S53", ",miso=low", "AT89S53", {"read-flash", File("zeros.bin")}, 1, false,
         "Result: FAILED\n", "no chip answers or MISO is held low", noFile},
        {"a dead MISO during a write", "AT89S8252", "AT89S8252", ",miso=low", "AT89S8252",
         {"erase", "write-flash", File("code.bin")}, 1, true, "Result: FAILED\n", "", {}},
        {"a cable pulled during the read", "AT89S8252", "AT89S8252", ",unplug=5000", "AT89S8252",
         {"read-flash", File("pulled.bin")}, 1, false, "Result: FAILED\n", "the chip went away during the read",
         noFile},
        {"a cable pulled during the write", "AT89S53", "AT89S53", ",unplug=5000", "AT89S53",
         {"erase", "write-flash", File("code.bin")}, 1, true, "Result: FAILED\n", "", {}},
        {"an empty socket", "none", "", "", "AT89S8252", {"read-flash", File("empty.bin")}, 0, false,
         "no other kind of chip answered\n", "a blank AT89S8252 and an empty socket read the same", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string chip = c.chip;
        const std::string state = File(chip + ".state");
        std::vector<std::string> args{"-s", "100", "-P", "sim:" + chip + c.options, "-p", c.named};
        if (chip != "none") {
            fs::copy_file(File(std::string(c.base) + ".base"), state, fs::copy_options::overwrite_existing);
            args.insert(args.end(), {"--sim-state", state});
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, c.status) << o.out << o.err;
        EXPECT_TRUE(o.out.ends_with(c.outEnds)) << o.out;
        if (!c.errSays.empty()) {
            EXPECT_NE(o.err.find(c.errSays), std::string::npos) << o.err;
        }
        if (c.status != 0 && !c.errSays.empty()) {
            // One line says why, whatever the warnings before it.
            const auto warnings = static_cast<std::ptrdiff_t>(CountOf(o.err, "pravix-cli: warning: "));
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n') - warnings, 1) << o.err;
        }
        if (chip != "none") {
            EXPECT_EQ(ReadText(state) != ReadText(File(std::string(c.base) + ".base")), c.chipChanged);
        }
        const std::string readFile = c.args.back();
        if (c.readFile == noFile) {
            EXPECT_FALSE(fs::exists(readFile));
        } else if (!c.readFile.empty()) {
            const std::vector<std::uint8_t> read = ReadBytes(readFile);
            ASSERT_GE(read.size(), c.readFile.size());
            EXPECT_TRUE(std::equal(c.readFile.begin(), c.readFile.end(), read.begin()));
        }
    }

    // The patch left the code below it alone.
    const std::vector<std::uint8_t> patched = ReadBytes(File("patched.bin"));
    ASSERT_EQ(patched.size(), 8192u);
    EXPECT_EQ(patched[0x1000], 0x5A);
    EXPECT_TRUE(std::all_of(patched.begin() + 700, patched.begin() + 0x1000, [](std::uint8_t b) { return b == 0xFF; }));
    // The lock bits went on after the read.
    EXPECT_EQ(ChipIn("AT89S51", File("AT89S51.state"))->LockBits() & 0x3, 0);
}

// Every value read-settings prints is one write-settings takes back, on every
// shipped device whose family reads its settings, on its simulated chip.
TEST_F(CliTest, EverySettingsValueReadCanBeWrittenBack) {
    const DeviceLibrary& library = ShippedLibrary();
    int devices = 0;
    for (int i = 0; i < library.GetCount(); ++i) {
        const DeviceRecord& device = *library.GetAt(i);
        if (!FamilyReadsSettings(device.fid) || sim::FindChipSpec(device.name) == nullptr) continue;
        SCOPED_TRACE(device.name);
        ++devices;
        const std::vector<std::string> bench{"-s", "100", "-p", device.name, "-P", "sim:" + device.name,
                                             "--sim-state", File(device.name + ".state")};
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), bench.begin(), bench.end());
            return Run(args);
        };
        const Outcome read = run({"read-settings"});
        ASSERT_EQ(read.status, 0) << read.err;
        const auto at = read.out.find("Settings value: ");
        ASSERT_NE(at, std::string::npos) << read.out;
        const std::string value = read.out.substr(at + 16, 10);
        const std::string before = ReadText(File(device.name + ".state"));
        const Outcome written = run({"write-settings", value});
        EXPECT_EQ(written.status, 0) << value << "\n" << written.err;
        EXPECT_EQ(ReadText(File(device.name + ".state")), before);
    }
    EXPECT_GT(devices, 10);
}

TEST_F(CliTest, AnEepromWriteKeepsTheBytesTheFileLeavesUndefined) {
    // Two records with a hole between them, and nothing past the second.
    WriteText(File("holes.hex"), ":0400000001020304F2\r\n:0300200011223377\r\n:00000001FF\r\n");
    WriteBytes(File("part.bin"), Random(14, 12));
    const std::vector<std::pair<std::size_t, std::uint8_t>> holes{
        {0x00, 0x01}, {0x01, 0x02}, {0x02, 0x03}, {0x03, 0x04}, {0x20, 0x11}, {0x21, 0x22}, {0x22, 0x33}};
    std::vector<std::pair<std::size_t, std::uint8_t>> part;
    for (std::size_t i = 0; const std::uint8_t b : ReadBytes(File("part.bin"))) part.emplace_back(i++, b);
    WriteText(File("eeprom-only.ini"), "[PROG]\r\ndetect=0\r\nopen flash=0\r\nerase flash=0\r\nwrite flash=0\r\n"
                                       "check flash=0\r\nerase eeprom=0\r\nwrite eeprom=1\r\ncheck eeprom=1\r\n"
                                       "write op=0\r\n");

    struct Case {
        const char* chip;
        std::vector<std::string> command;
        const std::vector<std::pair<std::size_t, std::uint8_t>>& defines;
        bool fromIni = false;
        const char* readFile = nullptr;
    };
    const Case cases[] = {
        {"AT89S8252", {"write-eeprom", File("part.bin")}, part},
        {"AT89S8252", {"write-eeprom", File("holes.hex")}, holes},
        {"AT90S2313", {"write-eeprom", File("part.bin")}, part},
        {"AT90S2313", {"write-eeprom", File("holes.hex")}, holes},
        {"ATmega8", {"write-eeprom", File("part.bin")}, part},
        {"ATmega8", {"write-eeprom", File("holes.hex"), "read-eeprom", File("m8.eep")}, holes, false, "m8.eep"},
        {"ATmega8", {"auto", "--eeprom", File("holes.hex")}, holes, true},
        {"ATmega16", {"write-eeprom", File("part.bin")}, part},
        {"ATmega16", {"write-eeprom", File("holes.hex")}, holes},
        // EEPROM pages of 4 and 8 bytes: a page the file fills in part keeps the rest.
        {"ATmega328P", {"write-eeprom", File("part.bin")}, part},
        {"ATmega328P", {"write-eeprom", File("holes.hex")}, holes},
        {"ATmega644", {"write-eeprom", File("holes.hex")}, holes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.command.back());
        fs::remove(File("setting.ini"));
        const std::string state = File(std::string(c.chip) + ".state");
        const std::vector<std::string> bench{"-p", c.chip, "-P", std::string("sim:") + c.chip, "--sim-state", state};
        const std::size_t size = sim::MakeChip(c.chip, chipClock_)->Eeprom().size();
        const std::vector<std::uint8_t> before = Random(size, static_cast<unsigned>(size + c.command.size()));
        WriteBytes(File("before.bin"), before);
        std::vector<std::string> seed = bench;
        seed.insert(seed.end(), {"write-eeprom", File("before.bin")});
        ASSERT_EQ(Run(seed).status, 0);

        if (c.fromIni) fs::copy_file(File("eeprom-only.ini"), File("setting.ini"));
        std::vector<std::string> args = bench;
        args.insert(args.end(), c.command.begin(), c.command.end());
        const Outcome o = Run(args);

        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("EEPROM file: " + std::to_string(c.defines.size()) + " of " + std::to_string(size) +
                             " bytes defined; the others keep what the chip holds\n"),
                  std::string::npos)
            << o.out;
        EXPECT_NE(o.out.find("校验EEPROM数据...OK\n"), std::string::npos) << o.out;
        std::vector<std::uint8_t> expected = before;
        for (const auto& [address, value] : c.defines) expected[address] = value;
        const auto chip = ChipIn(c.chip, state);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), chip->Eeprom().begin()));
        if (c.readFile != nullptr) {
            // The read file behind a merged write is the chip's memory.
            std::vector<std::uint8_t> image(kImageSize);
            ASSERT_EQ(ConvertIntelHex(ReadText(File(c.readFile)), ImageSpan(image.data(), kImageSize), messages),
                      static_cast<int>(size));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
        }

        // Compared again later, the file's bytes are what is checked.
        std::vector<std::string> verify = bench;
        verify.insert(verify.end(), {"verify-eeprom", c.command[c.fromIni ? 2 : 1]});
        const Outcome verified = Run(verify);
        EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
        EXPECT_NE(verified.out.find("bytes defined; only those are compared\n"), std::string::npos) << verified.out;
    }
}

// Lines on stderr that say why a run failed, warnings left out.
std::vector<std::string> ErrorLines(const std::string& err) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < err.size();) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.starts_with("pravix-cli: ") && !line.starts_with("pravix-cli: warning: ")) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Random jobs, as a new user would try them, on the 8051 parts and two AVRs with the
// cable's and the chip's faults: whatever fails says why in one line of its own.
TEST_F(CliTest, EveryFailedRandomJobSaysWhyInOneLine) {
    const char* devices[] = {"AT89S51", "AT89S52", "AT89S53", "AT89S8252", "AT90S2313", "ATmega8"};
    const char* faults[] = {"", "", "", ",miso=low", ",miso=high", ",stuck=100", ",fail-writes=7", ",unplug=40000"};
    const char* commands[] = {"detect", "erase", "write-flash", "verify-flash", "read-flash", "write-eeprom",
                              "verify-eeprom", "read-settings", "write-settings"};
    std::mt19937 random(33);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    WriteBytes(File("code.bin"), Random(300, 17));
    WriteText(File("code.hex"), ":0300100011AB220F\r\n:00000001FF\r\n");
    WriteBytes(File("data.bin"), Random(40, 18));
    constexpr int kJobs = 30;
    for (int job = 0; job < kJobs; ++job) {
        const std::string device = devices[pick(std::size(devices))];
        // A wrong chip in one job of five.
        const std::string chip = pick(5) == 0 ? devices[pick(std::size(devices))] : device;
        std::vector<std::string> args{"-p", device, "-P", "sim:" + chip + faults[pick(std::size(faults))],
                                      "--sim-state", File(chip + ".state")};
        if (pick(4) == 0) args.push_back("--no-detail");
        if (pick(4) == 0) args.push_back("-q");
        for (const char* command : commands) {
            if (pick(4) != 0) continue;
            args.emplace_back(command);
            const std::string name = command;
            if (name.ends_with("-flash")) {
                args.push_back(name == "read-flash" ? File("out.bin") : File(pick(2) ? "code.bin" : "code.hex"));
            } else if (name.ends_with("-eeprom")) {
                args.push_back(File("data.bin"));
            } else if (name == "write-settings") {
                args.emplace_back(pick(2) ? "0" : "3");
            }
        }
        if (args.size() == 6) args.emplace_back("detect");
        std::string shown;
        for (std::size_t i = 0; i < args.size(); ++i) shown += (i == 5 ? std::string("STATE") : args[i]) + " ";
        SCOPED_TRACE(shown);
        const Outcome o = Run(args);
        if (o.status == 0) {
            EXPECT_TRUE(o.out.find("Result: OK") != std::string::npos) << o.out;
            EXPECT_EQ(ErrorLines(o.err), std::vector<std::string>{}) << o.err;
        } else {
            EXPECT_TRUE(o.status == 1 || o.status == 2) << o.status;
            EXPECT_EQ(ErrorLines(o.err).size(), 1u) << o.out << o.err;
        }
    }
}

// The 8051 parts without a signature cannot show that a chip is there, and some
// families read no settings in serial mode: such a request fails and says why.
TEST_F(CliTest, ARequestTheFamilyCannotServeFailsAndSaysWhy) {
    // Device and port are separate fields because the same request is made with the chip present
    // and with an empty cable; for detection both must end in the same failure.
    struct Case {
        const char* device;
        const char* port;
        std::vector<std::string> command;
        std::string errSays;
    };
    const std::string undetectable = " cannot be detected: its family answers no signature";
    const std::string noSettings = " does not read its settings in serial programming mode";
    // The first two rows have no chip at all, so a result of OK would claim one that is not there.
    // In the third the chip is present, but without a signature the program has no way to know it.
    const Case cases[] = {
        {"AT89S53", "sim:none", {"detect"}, "AT89S53" + undetectable},
        {"AT89S8252", "sim:none", {"detect"}, "AT89S8252" + undetectable},
        {"AT89S8252", "sim:AT89S8252", {"detect"}, "AT89S8252" + undetectable},
        {"AT89S53", "sim:AT89S53", {"read-settings"}, "AT89S53" + noSettings},
        {"AT90S2313", "sim:AT90S2313", {"read-settings"}, "AT90S2313" + noSettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.port + " " + c.command.front());
        std::vector<std::string> args{"-p", c.device, "-P", c.port};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        EXPECT_TRUE(o.out.ends_with("Result: FAILED\n")) << o.out;
        EXPECT_NE(o.err.find(c.errSays), std::string::npos) << o.err;
    }

    // In a longer job the notice stays and the job goes on; a write says once which
    // device it assumes.
    WriteBytes(File("code.bin"), Random(300, 13));
    // The same `detect` that fails alone is followed by a write here. The job has something left
    // that it can do, so status 0 is expected and the notice moves to the log.
    const Outcome o = Run({"-p", "AT89S8252", "-P", "sim:AT89S8252", "detect", "write-flash", File("code.bin")});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("该器件串行下载模式不支持读取特征ID.\n"), std::string::npos) << o.out;
    // The message names both the device that is assumed and the one it could be confused with,
    // since neither of the two answers a signature.
    const std::string assumed = "the job programs it as AT89S8252 although the chip cannot confirm that it is one "
                                "and not AT89S53";
    EXPECT_NE(o.err.find(assumed), std::string::npos) << o.err;
    // The first and the last place of the text are the same, so it appears once, although the job
    // has both a detection and a write that could report it.
    EXPECT_EQ(o.err.find("no signature"), o.err.rfind("no signature")) << o.err;
}

TEST_F(CliTest, ASettingsValueThatCouldLockTheChipOutIsWrittenOnlyWhenAllowed) {
    const std::vector<std::string> bench{"-p", "ATmega8", "-P", "sim:ATmega8", "--sim-state", File("m8.state")};
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), bench.begin(), bench.end());
        return Run(args);
    };

    // 0 unprograms SPIEN and selects an external crystal; 0x00200000 programs RSTDISBL.
    WriteText(File("setting.ini"), "[PROG]\r\nwrite op=1\r\nopen flash=0\r\nopen eeprom=0\r\ndetect=0\r\n"
                                   "erase flash=0\r\nwrite flash=0\r\ncheck flash=0\r\nerase eeprom=0\r\n"
                                   "write eeprom=0\r\ncheck eeprom=0\r\n");
    struct Refused {
        std::vector<std::string> args;
        std::vector<std::string> listed;
    };
    const Refused refused[] = {
        {{"write-settings", "0"}, {"\n  SPIEN: serial programming disabled", "\n  CKSEL3..0=1111: an external crystal"}},
        {{"auto", "write-settings", "0x00200000"}, {"\n  RSTDISBL: the reset pin"}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.args.front());
        const Outcome o = run(r.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("could lock the ATmega8 out; nothing was programmed"), std::string::npos) << o.err;
        for (const std::string& line : r.listed) EXPECT_NE(o.err.find(line), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("写器件设置"), std::string::npos) << "no write job ran";
        const auto chip = ChipIn("ATmega8", File("m8.state"));
        EXPECT_EQ(chip->FuseLow(), 0xE1);
        EXPECT_EQ(chip->FuseHigh(), 0xD9);
    }

    const Outcome listing = run({"read-settings"});
    EXPECT_NE(listing.out.find("  bit 21 ! RSTDISBL: the reset pin"), std::string::npos) << listing.out;
    EXPECT_EQ(listing.out.find("! BOOTRST"), std::string::npos);

    // Allowed, the value is written in one programming session and read back in it,
    // before the reset that would take the chip away. The chip refuses SPIEN over the
    // serial link, and the read-back shows it.
    const Outcome allowed = run({"--allow-lockout", "write-settings", "0"});
    EXPECT_NE(allowed.err.find("warning: the settings value 0x00000000 could lock the ATmega8 out"), std::string::npos)
        << allowed.err;
    EXPECT_NE(allowed.out.find("写器件设置"), std::string::npos);
    EXPECT_EQ(allowed.status, 1) << allowed.out;
    EXPECT_NE(allowed.err.find("the chip holds the settings value 0x00080000, not the 0x00000000 written: bit 19 "
                               "SPIEN (still programmed)"),
              std::string::npos)
        << allowed.err;
    EXPECT_EQ(ChipIn("ATmega8", File("m8.state"))->FuseLow(), 0xFF);
    const Outcome after = run({"detect"});
    EXPECT_EQ(after.status, 1) << after.out;
}

TEST_F(CliTest, AnAllowedLockOutIsVerifiedBeforeTheChipStopsAnswering) {
    const auto run = [this](std::vector<std::string> args) {
        std::vector<std::string> all = {"-P", "sim:ATmega8", "--sim-state", File("m8.state"), "-p", "ATmega8"};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all);
    };
    // The shipped settings with RSTDISBL programmed: the reset pin becomes an I/O pin.
    const Outcome o = run({"--allow-lockout", "write-settings", "0x00298780"});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.err.find("RSTDISBL: the reset pin"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("器件设置已在复位前读回, 与写入的一致"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("it will not answer the programmer again"), std::string::npos) << o.out;
    EXPECT_TRUE(o.out.ends_with("Result: OK\n")) << o.out;
    const auto chip = ChipIn("ATmega8", File("m8.state"));
    EXPECT_EQ(chip->FuseHigh(), 0x59);
    EXPECT_EQ(chip->FuseLow(), 0xE1);
    EXPECT_EQ(run({"detect"}).status, 1);
}

TEST_F(CliTest, DevicesHelpAndVersion) {
    const Outcome devices = Run({"devices"});
    EXPECT_EQ(devices.status, 0);
    // The longest name sets the column, and every row lines up with it.
    EXPECT_NE(devices.out.find("ATmega16       5 (AVR)      16384     512  1E,94,03  ATmega16A"), std::string::npos)
        << devices.out;
    EXPECT_NE(devices.out.find("ATtiny13       7 (AVR)       1024      64  1E,90,07  ATtiny13A"), std::string::npos);
    EXPECT_NE(devices.out.find("AT89S52        0 (8051)      8192       0  1E,52,06"), std::string::npos);
    EXPECT_NE(devices.out.find("ATmega2564RFR2 9 (AVR)     262144    8192  1E,A8,03"), std::string::npos);
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: pravix-cli"), std::string::npos);
    // On every device that has one, the EEPROM erase is the chip erase.
    EXPECT_NE(help.out.find("erase-eeprom           erase the EEPROM (chip erase: also erases the Flash)"),
              std::string::npos);
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pravix-cli ", 0), 0u);
    ExpectUsageError(Run({"flash-it"}), "unknown command");
}

// The program with stdout on a pipe and stderr on a terminal whose output the test
// holds back, so that the program stops at its first progress line, in the middle
// of the job, until the test lets it go on.
class HeldRun {
public:
    HeldRun(const std::string& program, std::vector<std::string> args) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
        terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(terminal_, 0);
        EXPECT_EQ(::tcflow(terminal_, TCOOFF), 0);
        int out[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(terminal_, STDERR_FILENO);
            ::setenv("PRAVIX_VIRTUAL_TIME", "1", 1);
            UseLocale("zh_CN.UTF-8");
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
    }
    ~HeldRun() {
        if (terminal_ >= 0) ::close(terminal_);
        if (out_ != nullptr) std::fclose(out_);
        ::close(master_);
    }

    // Reads stdout up to and including the first line that holds `text`.
    bool WaitForLine(const std::string& text) {
        // getline allocates and enlarges this buffer itself, and it is released with free whether
        // the text was found or not.
        char* line = nullptr;
        std::size_t size = 0;
        bool found = false;
        // `found` is tested first, so no line behind the wanted one is taken from the pipe. The
        // call blocks while the program is silent, and the loop ends without a match when stdout
        // is closed.
        while (!found && ::getline(&line, &size, out_) > 0) {
            out += line;
            found = std::string(line).find(text) != std::string::npos;
        }
        std::free(line);
        return found;
    }

    // Lets the terminal's output go on (release) or not, and collects what is left.
    int Finish(bool release) {
        // Without the release, the program stays blocked in its write and has to end through a
        // signal.
        if (release) {
            EXPECT_EQ(::tcflow(terminal_, TCOON), 0);
        }
        ::close(terminal_);
        // The test's own descriptor has to be closed: as long as it is open, the read from the
        // master below would wait for more output after the program has ended.
        terminal_ = -1;
        // The rest of stdout is read first, up to the end of the program. What it wrote to the
        // terminal is still in the buffer then and is fetched by the loop below, which stops when
        // the read reports an end or an error.
        for (int c; (c = std::fgetc(out_)) != EOF;) out += static_cast<char>(c);
        char buffer[512];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
        int wstatus = 0;
        // A death by signal gives -1, so a status such as 130 is matched only by a program that
        // handled the signal and exited by itself.
        if (::waitpid(pid_, &wstatus, 0) != pid_ || !WIFEXITED(wstatus)) return -1;
        return WEXITSTATUS(wstatus);
    }

    // Returns once the program waits in its write to the held terminal.
    bool WaitUntilHeld() {
        // While a process is blocked in a system call, the kernel shows here the number of the
        // call followed by its arguments in hexadecimal.
        const std::string syscall = "/proc/" + std::to_string(pid_) + "/syscall";
        // On x86-64, where write is call 1, this is "1 0x2 ", a write to descriptor 2. The space
        // at the end keeps longer numbers such as 0x20 from matching.
        const std::string writingStderr = std::to_string(SYS_write) + " 0x2 ";
        // The limit on the tries lets the test fail instead of waiting forever for a program that
        // ended or does not write to stderr.
        for (long tries = 0; tries < 10'000'000; ++tries) {
            if (ReadText(syscall).starts_with(writingStderr)) return true;
            std::this_thread::yield();
        }
        return false;
    }

    // Sends `signal` and returns once the program has taken it (it is no longer
    // pending), so that a second one is not merged into it.
    void Signal(int signal) {
        ::kill(pid_, signal);
        const std::string status = "/proc/" + std::to_string(pid_) + "/status";
        // Signal n is bit n-1 of the masks in the status file: SIGINT, 2, is 0x2 and SIGTERM, 15,
        // is 0x4000.
        const unsigned long long bit = 1ULL << (signal - 1);
        for (long tries = 0; tries < 10'000'000; ++tries) {
            const std::string text = ReadText(status);
            bool pending = false;
            // SigPnd is for signals that wait for the thread and ShdPnd for those sent to the
            // whole process, as kill does. Both are looked at, and the signal counts as taken when
            // it is in neither.
            for (const char* key : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
                const std::size_t at = text.find(key);
                // The key with its line break, colon and tab has 9 characters; the mask behind it
                // is 16 hexadecimal digits.
                if (at != std::string::npos) pending = pending || (std::stoull(text.substr(at + 9, 16), nullptr, 16) & bit);
            }
            if (!pending) return;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "the program never took signal " << signal;
    }
    std::string out;
    std::string err;

private:
    // -1 marks a descriptor or process that does not exist.
    int master_ = -1;
    int terminal_ = -1;
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

// Gives the full paths of the entries whose file name contains `part`. The folder is not searched
// in depth, and the order is whatever the directory yields.
std::vector<std::string> FilesLike(const std::string& folder, const std::string& part) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

TEST_F(CliTest, AStopSignalEndsTheJobAtAStepWithTheChipReleased) {
    const std::vector<std::uint8_t> code = Random(4096, 12);
    WriteBytes(File("code.bin"), code);
    const std::vector<std::uint8_t> old = Random(8192, 13);
    {
        auto chip = sim::MakeChip("ATmega8", chipClock_);
        std::copy(old.begin(), old.end(), chip->Flash().begin());
        std::string error;
        ASSERT_TRUE(chip->SaveState(File("m8.state"), error)) << error;
    }
    const std::string oldState = ReadText(File("m8.state"));
    const std::vector<std::string> args{"-p", "ATmega8", "-P", "sim:ATmega8,lines=" + File("lines.txt"),
                                        "--sim-state", File("m8.state"), "erase", "write-flash", File("code.bin"),
                                        "read-flash", File("read.hex")};
    struct Case {
        const char* name;
        std::vector<int> signals;
        int status;
        // The terminal takes the program's stderr again once the signals are in.
        bool release = true;
    };
    const Case cases[] = {
        {"Ctrl-C", {SIGINT}, 130},
        {"kill", {SIGTERM}, 143},
        {"terminal closed", {SIGHUP}, 129},
        // Whoever asks twice does not wait for the job, but learns how it ended.
        {"a second signal", {SIGINT, SIGINT}, 130},
        // ... nor for a terminal that takes nothing.
        {"a third signal while the terminal holds the second's line", {SIGINT, SIGINT, SIGINT}, 130, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(File("m8.state"), oldState);
        fs::remove(File("lines.txt"));
        HeldRun run(Program(), args);
        // The erase is done, and the program stops at the write's first progress line.
        ASSERT_TRUE(run.WaitForLine("擦除器件...完成")) << run.out;
        ASSERT_TRUE(run.WaitUntilHeld());
        for (std::size_t i = 0; i < c.signals.size(); ++i) {
            run.Signal(c.signals[i]);
            // The third comes once the second's handler is past its result line.
            if (i == 1 && c.signals.size() > 2) {
                ASSERT_TRUE(run.WaitForLine("Result: CANCELLED")) << run.out;
            }
        }
        const bool once = c.signals.size() == 1;
        EXPECT_EQ(run.Finish(c.release), c.status) << run.out << run.err;
        EXPECT_EQ(FilesLike(dir_.Path(), "tmp"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(File("read.hex")));
        if (!once) {
            EXPECT_TRUE(run.out.ends_with("擦除器件...完成\nResult: CANCELLED\n")) << run.out;
            const bool told = run.err.find("pravix-cli: stopped at once by a second SIGINT; the chip may hold part "
                                           "of the job") != std::string::npos;
            EXPECT_EQ(told, c.release) << run.err;
            EXPECT_EQ(ReadText(File("m8.state")), oldState);
            continue;
        }
        EXPECT_TRUE(run.out.ends_with("写FLASH ROM(4096字节)...\n操作已取消\nResult: CANCELLED\n")) << run.out;
        EXPECT_NE(run.err.find("stopped by SIG"), std::string::npos) << run.err;
        // The buffer is off and the chip out of reset, running.
        EXPECT_EQ(ReadText(File("lines.txt")), "outputs-enabled 0\nin-reset 0\nprogramming-enabled 0\n");
        // What the chip holds is saved: erased, and the page under way when the signal
        // came written.
        const auto chip = ChipIn("ATmega8", File("m8.state"));
        EXPECT_TRUE(std::equal(code.begin(), code.begin() + 64, chip->Flash().begin()));
        EXPECT_TRUE(std::all_of(chip->Flash().begin() + 64, chip->Flash().end(), [](std::uint8_t b) { return b == 0xFF; }));
    }
}

TEST_F(CliTest, TheChipStateFileIsOneRunsAtATimeAndNeverAnOption) {
    const std::vector<std::string> bench{"-p", "ATmega8", "-P", "sim:ATmega8"};
    // A comma in the path is part of the file's name, not a fault for the cable.
    const std::string oddName = File("m8,miso=low");
    std::vector<std::string> args = bench;
    args.insert(args.end(), {"--sim-state", oddName, "detect"});
    const Outcome odd = Run(args);
    EXPECT_EQ(odd.status, 0) << odd.out << odd.err;
    // The chip can be loaded under the full name, comma included, so the path was not cut off at
    // the comma.
    EXPECT_TRUE(ChipIn("ATmega8", oddName));

    // Another run holds the file: this one waits its while, then leaves it alone.
    WriteBytes(File("code.bin"), Random(100, 14));
    args = bench;
    args.insert(args.end(), {"--sim-state", File("m8.state"), "erase", "write-flash", File("code.bin")});
    ASSERT_EQ(Run(args).status, 0);
    const std::string before = ReadText(File("m8.state"));
    // The descriptor must not reach the program: the lock belongs to the open file, and an
    // inherited copy would keep it alive in the child.
    const int held = ::open(File("m8.state").c_str(), O_RDONLY | O_CLOEXEC);
    // The lock holds against any other opening of the same file, which is how the program run
    // below meets it.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Replaces the last argument, the file to write. With new contents, a run that ignored the
    // lock would change the state file and be noticed below.
    args.back() = File("other.bin");
    WriteBytes(File("other.bin"), Random(100, 15));
    ExpectUsageError(Run(args), "is in use");
    EXPECT_EQ(ReadText(File("m8.state")), before);
    ::close(held);
    // Closing the descriptor has released the lock. The same command now succeeds, so the lock was
    // the reason for the refusal.
    EXPECT_EQ(Run(args).status, 0);
}

}  // namespace
}  // namespace pravix::cli
