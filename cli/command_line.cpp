#include "cli/command_line.h"

#include <charconv>

#include "engine/job.h"
#include "platform/parse_number.h"
#include "platform/text_codec.h"

namespace pravix::cli {

namespace {

enum class Input { None, Flash, Eeprom };
enum class Output { None, Flash, Eeprom };

struct CommandSpec {
    std::string_view name;
    std::uint32_t bits;
    Input input;
    Output output;
};

// A verify compares with what the same job has just read, as the window's verify does.
constexpr CommandSpec kCommands[] = {
    {"detect", JOB_DETECT, Input::None, Output::None},
    {"erase", JOB_ERASE_FLASH, Input::None, Output::None},
    {"erase-eeprom", JOB_ERASE_EEPROM, Input::None, Output::None},
    {"write-flash", JOB_WRITE_FLASH, Input::Flash, Output::None},
    {"read-flash", JOB_READ_FLASH, Input::None, Output::Flash},
    {"verify-flash", JOB_READ_FLASH | JOB_VERIFY_FLASH, Input::Flash, Output::None},
    {"write-eeprom", JOB_WRITE_EEPROM, Input::Eeprom, Output::None},
    {"read-eeprom", JOB_READ_EEPROM, Input::None, Output::Eeprom},
    {"verify-eeprom", JOB_READ_EEPROM | JOB_VERIFY_EEPROM, Input::Eeprom, Output::None},
    {"read-settings", JOB_READ_SETTINGS, Input::None, Output::None},
};

// Options that take a value; each has a short and a long spelling or only a long one.
struct OptionSpec {
    char shortName;
    std::string_view longName;
    bool takesValue;
};

constexpr OptionSpec kOptions[] = {
    {'p', "device", true},   {'P', "port", true},    {'c', "cable", true},
    {'L', "library", true},  {'s', "speed", true},   {0, "sim-state", true},
    {0, "flash", true},      {0, "eeprom", true},    {0, "no-detail", false},
    {0, "no-verify", false}, {'F', "force", false},  {'q', "quiet", false},
    {'h', "help", false},    {0, "version", false},
    {0, "allow-lockout", false}, {0, "list-ports", false}, {0, "lang", true},
};

const OptionSpec* FindShort(char c) {
    for (const OptionSpec& o : kOptions) {
        if (o.shortName == c) return &o;
    }
    return nullptr;
}

const OptionSpec* FindLong(std::string_view name) {
    for (const OptionSpec& o : kOptions) {
        if (o.longName == name) return &o;
    }
    return nullptr;
}

std::string Display(const OptionSpec& o) {
    return o.shortName != 0 ? "-" + std::string(1, o.shortName) : "--" + std::string(o.longName);
}

class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    ParseResult Run() {
        bool optionsEnded = false;
        for (next_ = 0; next_ < args_.size() && result_.error.empty();) {
            const std::string& arg = args_[next_++];
            if (!optionsEnded && arg == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
                LongOption(arg.substr(2));
            } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
                ShortOption(arg);
            } else {
                Command(arg);
            }
        }
        if (result_.error.empty()) CheckWhole();
        return std::move(result_);
    }

private:
    void Fail(std::string message) {
        if (result_.error.empty()) result_.error = std::move(message);
    }

    void LongOption(std::string_view text) {
        const std::size_t equals = text.find('=');
        const OptionSpec* spec = FindLong(text.substr(0, equals));
        if (spec == nullptr) return Fail("unknown option --" + std::string(text.substr(0, equals)));
        if (equals != std::string_view::npos) {
            if (!spec->takesValue) return Fail("option --" + std::string(spec->longName) + " takes no value");
            return Apply(*spec, std::string(text.substr(equals + 1)));
        }
        TakeValueAndApply(*spec);
    }

    void ShortOption(const std::string& arg) {
        const OptionSpec* spec = FindShort(arg[1]);
        if (spec == nullptr) return Fail("unknown option " + arg.substr(0, 2));
        if (arg.size() > 2) {
            // "-pATmega8": the value written straight after the letter.
            if (!spec->takesValue) return Fail("option " + arg.substr(0, 2) + " takes no value");
            return Apply(*spec, arg.substr(2));
        }
        TakeValueAndApply(*spec);
    }

    void TakeValueAndApply(const OptionSpec& spec) {
        if (!spec.takesValue) return Apply(spec, std::string());
        if (next_ >= args_.size()) return Fail("option " + Display(spec) + " needs a value");
        Apply(spec, args_[next_++]);
    }

    void Apply(const OptionSpec& spec, std::string value) {
        CommandLine& c = result_.commandLine;
        const std::string_view name = spec.longName;
        if (spec.takesValue && value.empty()) return Fail("option " + Display(spec) + " needs a value");
        if (name == "device") {
            c.device = std::move(value);
        } else if (name == "port") {
            c.port = std::move(value);
        } else if (name == "cable") {
            c.cable = std::move(value);
        } else if (name == "library") {
            c.library = std::move(value);
        } else if (name == "speed") {
            int speed = -1;
            const char* end = value.data() + value.size();
            const auto parsed = std::from_chars(value.data(), end, speed);
            if (parsed.ec != std::errc() || parsed.ptr != end || speed < 0 || speed > 100) {
                return Fail("speed \"" + value + "\" is not a whole number from 0 to 100");
            }
            c.speed = speed;
        } else if (name == "sim-state") {
            c.simState = std::move(value);
        } else if (name == "flash") {
            SetFile(c.flashInput, value, "Flash file to write or verify");
        } else if (name == "eeprom") {
            SetFile(c.eepromInput, value, "EEPROM file to write or verify");
        } else if (name == "no-detail") {
            c.noDetail = true;
        } else if (name == "no-verify") {
            c.noVerify = true;
        } else if (name == "force") {
            c.force = true;
        } else if (name == "allow-lockout") {
            c.allowLockout = true;
        } else if (name == "quiet") {
            c.quiet = true;
        } else if (name == "help") {
            c.help = true;
        } else if (name == "version") {
            c.version = true;
        } else if (name == "list-ports") {
            c.listPorts = true;
        } else if (name == "lang") {
            c.language = ParseLanguageChoice(value);
            if (!c.language) return Fail("language \"" + value + "\" is neither zh nor en");
        }
    }

    // One file per role and memory: two different ones would leave it unclear what
    // the job programs or where the read bytes go.
    void SetFile(std::string& slot, const std::string& path, std::string_view role) {
        if (!slot.empty() && slot != path) {
            return Fail("two different files for the " + std::string(role) + ": \"" + slot + "\" and \"" +
                        path + "\"");
        }
        slot = path;
    }

    // An empty argument is refused rather than read as "none": a script whose variable
    // is unset would otherwise erase a chip and write nothing to it.
    std::optional<std::string> CommandArgument(const std::string& command, std::string_view what) {
        if (next_ >= args_.size() || args_[next_].empty()) {
            Fail("command " + command + " needs " + std::string(what) +
                 (next_ < args_.size() ? ", not an empty one" : ""));
            return std::nullopt;
        }
        return args_[next_++];
    }

    void Command(const std::string& name) {
        CommandLine& c = result_.commandLine;
        if (name == "auto") {
            c.autoSequence = true;
            return;
        }
        if (name == "devices") {
            c.listDevices = true;
            return;
        }
        if (name == "write-settings") {
            const auto text = CommandArgument(name, "a settings value (decimal or 0x hexadecimal)");
            if (!text) return;
            const auto value = ParseDecimalOrHex<std::uint32_t>(*text);
            if (!value) return Fail("settings value \"" + *text + "\" is not a 32-bit decimal or 0x hexadecimal number");
            if (c.settingsValue && *c.settingsValue != *value) return Fail("two different settings values to write");
            c.settingsValue = value;
            c.jobBits |= JOB_WRITE_SETTINGS;
            return;
        }
        for (const CommandSpec& spec : kCommands) {
            if (spec.name != name) continue;
            c.jobBits |= spec.bits;
            if (spec.name == "read-settings") c.printSettings = true;
            if (spec.input == Input::None && spec.output == Output::None) return;
            const auto path = CommandArgument(name, "a file name");
            if (!path) return;
            if (spec.input == Input::Flash) SetFile(c.flashInput, *path, "Flash file to write or verify");
            if (spec.input == Input::Eeprom) SetFile(c.eepromInput, *path, "EEPROM file to write or verify");
            if (spec.output == Output::Flash) SetFile(c.flashOutput, *path, "Flash read");
            if (spec.output == Output::Eeprom) SetFile(c.eepromOutput, *path, "EEPROM read");
            return;
        }
        Fail("unknown command \"" + name + "\"");
    }

    void CheckWhole() {
        const CommandLine& c = result_.commandLine;
        if (c.help || c.version) return;
        const bool job = c.jobBits != 0 || c.autoSequence;
        if (c.listPorts) {
            if (job || c.listDevices) return Fail("--list-ports lists the ports and runs no job: give it alone");
            return;
        }
        if (c.listDevices && job) return Fail("devices lists the library and runs no job: give it alone");
        if (!c.listDevices && !job) return Fail("no command given");
        // Reading into the file the job programs from would overwrite the image being
        // compared with.
        for (const std::string* out : {&c.flashOutput, &c.eepromOutput}) {
            if (!out->empty() && (*out == c.flashInput || *out == c.eepromInput)) {
                return Fail("\"" + *out + "\" is both an input and the file to read into");
            }
        }
        if (!c.flashOutput.empty() && c.flashOutput == c.eepromOutput) {
            return Fail("the Flash and the EEPROM cannot be read into the same file \"" + c.flashOutput + "\"");
        }
    }

    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    ParseResult result_;
};

}  // namespace

bool CommandLine::AutoDetect() const { return device && EqualIgnoringAsciiCase(*device, "auto"); }

ParseResult ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Run(); }

std::string UsageText() {
    return R"(Usage: pravix-cli [options] command...

Runs the commands given together as one programming job. The job performs them
in a fixed order (detect, erase, write, read and verify Flash, then EEPROM, then
write and read the device settings), whatever order they are written in.

Commands:
  detect                 read the signature and select the device it names
  erase                  chip erase (Flash, and EEPROM on most devices)
  erase-eeprom           erase the EEPROM (chip erase: also erases the Flash)
  write-flash FILE       program FILE into the Flash, then verify it
  read-flash FILE        read the whole Flash into FILE
  verify-flash FILE      read the Flash and compare it with FILE
  write-eeprom FILE      program the bytes FILE defines into the EEPROM, keeping
                         the others, then verify it
  read-eeprom FILE       read the whole EEPROM into FILE
  verify-eeprom FILE     read the EEPROM and compare the bytes FILE defines
  read-settings          read the lock and fuse bits and list them by name
  write-settings VALUE   write the settings value (decimal or 0x hexadecimal)
  auto                   the automatic sequence of setting.ini's [PROG] section,
                         with the files of --flash and --eeprom
  devices                list the device library and exit

Input files: .hex and .eep are Intel HEX, any other name raw binary; data past
the device's memory is refused. Read files: the device's whole memory, as Intel
HEX when the name ends in .hex or .eep, as raw binary otherwise.

Options:
  -p, --device NAME      device of the library (any case); before anything is
                         erased or written the chip's signature must name it.
                         "auto" detects an AVR or 8051 chip and uses whatever
                         answers. Default: setting.ini's "chip select"
  -F, --force            program even when the signature names another device
  -P, --port SPEC        /dev/parportN, io, gpio:/dev/gpiochipN,
                         ftdi:[VID:PID[:SERIAL]], spi:/dev/spidevB.C,
                         arduino:/dev/ttyACMN[:BAUD], usbasp[:BUS:DEVICE]
                         or sim:NAME; default: setting.ini
  -c, --cable FILE       cable configuration file; default: as Pravix
  -L, --library FILE     device library; default: Meldra.chip (see Files below)
  -s, --speed N          0 (slowest) to 100; default: setting.ini. Reading a KiB
                         of Flash through a port of 1 us per access takes about
                         13 s at speed 0, 7 s at 50 and 0.18 s at 100 (writing
                         as long, plus the chip's write times)
      --flash FILE       Flash file for auto
      --eeprom FILE      EEPROM file for auto
      --no-verify        do not read back what was written (verified by default)
      --sim-state FILE   load the simulated chip from FILE before the job and
                         save it there afterwards (with -P sim:NAME)
      --no-detail        verify reports without the list of differing bytes
      --allow-lockout    write a settings value even though it could lock the
                         chip out (serial programming disabled, reset pin or
                         clock taken away); without it such a write is refused
  -q, --quiet            print only errors and the result
      --lang zh|en       language of the log (Chinese or English); default: the
                         locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) unless
                         PRAVIX_LANG says. The program's own lines are English
      --list-ports       list the ports and programmers present (parallel
                         ports, GPIO chips, FTDI adapters, SPI controllers,
                         USBasps, serial ports), each as -P takes it, and exit
  -h, --help             show this text
      --version          show the version

Exit status: 0 the job succeeded, 1 the job failed (also when the chip is not
the device named, or a read file could not be saved after the job), 2 nothing
was done: the command line, a file, the device or the port is wrong (a one-line
message on stderr says which),
or the settings value could lock the chip out (each change listed below the
message line).
)";
}

}  // namespace pravix::cli
