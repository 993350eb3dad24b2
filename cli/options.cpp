#include "cli/options.h"

#include <charconv>
#include <utility>

#include "ports/vcd_capture.h"
#include "protocol/wire.h"
#include "text_util/printable_text.h"

namespace kld::cli {
namespace {

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

struct OptionName {
    char shortName;  // '\0': none
    std::string_view longName;
    bool takesValue;
};

constexpr OptionName kOptions[] = {
    {'h', "--help", false},   {'V', "--version", false}, {'\0', "--slow", false},
    {'\0', "--fast", false},  {'p', "--port", true},     {'l', "--lpt", true},
    {'d', "--drivers", true}, {'c', "--capture", true},  {'\0', "--capture-limit", true},
    {'j', "--junit", true},
};

const OptionName* FindOption(std::string_view name) {
    for (const OptionName& option : kOptions) {
        if (name == option.longName ||
            (option.shortName != '\0' && name.size() == 2 && name[1] == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// Reads the arguments in any order: "--name value", "--name=value", "-n value" and
// "-nvalue" are options wherever they stand, up to a "--"; "-" and every other word belong
// to the command. After the first fault it goes on, so that the command and --junit are
// known to the report of a run that cannot start.
class OptionReader {
public:
    explicit OptionReader(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}

    Options Read() {
        bool optionsEnd = false;
        while (next_ < arguments_.size()) {
            const std::string_view argument = arguments_[next_++];
            if (optionsEnd || argument == "-" || !argument.starts_with("-")) {
                options_.command.push_back(argument);
            } else if (argument == "--") {
                optionsEnd = true;
            } else {
                Option(argument);
            }
        }
        if (options_.action == Options::Action::Command && options_.command.empty()) {
            Fail("no command given: write, read, stream, run or ports");
        }
        return std::move(options_);
    }

private:
    void Option(std::string_view argument) {
        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (argument.starts_with("--")) {
            if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2) {
            name = argument.substr(0, 2);
            value = argument.substr(2);
        }
        const OptionName* option = FindOption(name);
        if (option == nullptr) {
            return Fail("unknown option " + QuotedText(name));
        }
        const std::string longName(option->longName);
        if (!option->takesValue) {
            if (value) {
                return Fail(longName + " takes no value");
            }
            return Flag(option->longName);
        }
        if (!value && next_ < arguments_.size()) {
            value = arguments_[next_++];
        }
        if (!value || value->empty()) {
            return Fail(longName + " needs a value");
        }
        Valued(option->longName, *value);
    }

    void Flag(std::string_view name) {
        if (name == "--help" || name == "--version") {
            // Asked for anywhere, they are answered whatever else is wrong.
            options_.action = name == "--help" ? Options::Action::Help : Options::Action::Version;
        } else {
            options_.paced = name == "--slow";
        }
    }

    void Valued(std::string_view name, std::string_view value) {
        if (name == "--port") {
            // A device path is the longest port text; anything longer is not one, and the
            // port library's message would quote it whole.
            constexpr std::size_t kLongestPortText = 200;
            if (value.size() > kLongestPortText) {
                return Fail("--port takes a port or an adapter, not " + QuotedText(value));
            }
            try {
                const PortRequest request = ParsePortRequest(value);
                options_.port = request.choice;
                options_.adapter = request.adapter;
            } catch (const std::invalid_argument& error) {
                Fail(error.what());
            }
        } else if (name == "--lpt") {
            if (value != "1" && value != "2") {
                return Fail("--lpt takes 1 (378h) or 2 (278h), not " + QuotedText(value));
            }
            options_.portBase = value == "1" ? wire::kLpt1Base : wire::kLpt2Base;
        } else if (name == "--drivers") {
            const auto count = Number(value);
            if (!count || *count < 1 || *count > wire::kMaxDrivers) {
                return Fail("--drivers takes a number from 1 to " +
                            std::to_string(wire::kMaxDrivers) + ", not " + QuotedText(value));
            }
            options_.drivers = *count;
        } else if (name == "--capture") {
            options_.capturePath = std::string(value);
        } else if (name == "--capture-limit") {
            const auto bytes = ParseCaptureLimit(value);
            if (!bytes) {
                return Fail("--capture-limit needs " + std::string(kCaptureLimitForm) + ", not " +
                            QuotedText(value));
            }
            options_.captureLimit = *bytes;
        } else {
            options_.junitPath = std::string(value);
        }
    }

    // The first fault is the one said.
    void Fail(std::string message) {
        if (options_.action == Options::Action::Command) {
            options_.action = Options::Action::Error;
            options_.error = std::move(message);
        }
    }

    const std::vector<std::string_view>& arguments_;
    std::size_t next_ = 0;
    Options options_;
};

}  // namespace

Options ParseOptions(const std::vector<std::string_view>& arguments) {
    return OptionReader(arguments).Read();
}

std::string Usage() {
    return "Usage: kldctl [OPTIONS] write DRIVER REGISTER VALUE\n"
           "       kldctl [OPTIONS] read DRIVER REGISTER\n"
           "       kldctl [OPTIONS] stream SECONDS\n"
           "       kldctl [OPTIONS] run SCRIPT      (SCRIPT - reads standard input)\n"
           "       kldctl ports                     (the ports and adapters found here)\n"
           "\n"
           "Writes and reads the registers of a chain of KLD5310/KLD5312 LED display drivers\n"
           "on a parallel port, or runs a script of such commands with expectations.\n"
           "\n"
           "  DRIVER    1 to the chain length (driver 1 is wired to the PC), or all (write)\n"
           "  REGISTER  noop, digit0 to digit7, decode, intensity, scan-limit, shutdown,\n"
           "            test, or an address as one or two hex digits (0x optional)\n"
           "  VALUE     one or two hex digits (0x optional)\n"
           "\n"
           "Options go before or after the command; -- ends them.\n"
           "  -p, --port lpt|sim|auto  the parallel port LPT1/LPT2 (lpt, the default), the\n"
           "                       simulated chain (sim), or the parallel port when it can\n"
           "                       be used, else the simulated chain (auto, which says so)\n"
           "  -p, --port ADAPTER   one adapter instead of the LPT1/LPT2 port:\n" +
           std::string(AdapterHelp()) +
           "  -l, --lpt 1|2        LPT1 (378h) or LPT2 (278h)\n"
           "  -d, --drivers N      the chain length, 1 to 16\n"
           "  --slow, --fast       the paced interface (at most 500 bits per second), or not\n"
           "  -c, --capture FILE   records every port access in FILE as a Value Change Dump\n"
           "  --capture-limit SIZE stops the capture at SIZE bytes (K, M, G: KiB, MiB, GiB;\n"
           "                       64M unless given)\n"
           "  -j, --junit FILE     run: also writes a JUnit XML report to FILE\n"
           "  -h, --help           show this text\n"
           "  -V, --version        show the version\n"
           "\n"
           "Without --lpt, --drivers, --slow or --fast the value comes from KLD5312.ini in the\n"
           "working folder when it is there (it is never written), else LPT1, one driver, fast.\n"
           "A capture, a JUnit report and the script must be three files, none of them\n"
           "KLD5312.ini. SIGINT, SIGTERM, SIGHUP or a closed standard output end a run after\n"
           "the frame in progress, with its reports and capture complete.\n"
           "Exit status: 0 done, 1 an expectation failed, 2 usage or script error (nothing\n"
           "sent), 3 the port, the capture or a report failed, 4 interrupted. See kldctl(1).\n";
}

std::string VersionText() { return std::string("kldctl ") + KLD_VERSION; }

}  // namespace kld::cli
