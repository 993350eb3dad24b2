/*
 * Turns the command line into an Options value, which on a refusal carries Action::Error and a
 * message. ArgumentSorter first separates the command's words from the options and rewrites known
 * options in their long form. ParseOptions then steps through these with the shared OptionReader
 * and calls the function given in the option's row of kOptions. Those functions share one Reading,
 * store what they accept through it and return a message only to refuse; the first refusal ends
 * the parsing. Port and capture settings gather in a BenchOptionParser, whose result is taken
 * after the last option.
 */
#include "cli/options.h"

#include <charconv>
#include <string>
#include <utility>

#include "cli/script.h"
#include "protocol/wire.h"
#include "text_util/printable_text.h"

namespace kld::cli {
namespace {

// The whole text must be one decimal int: "12x" stops short of the end, and a number too large for
// int comes back as an error, so both give nothing. A leading minus is accepted, so callers check
// the range themselves.
std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// What reading the options has gathered so far, for the row that reads the next one.
struct Reading {
    // References to the locals of ParseOptions, so a Reading is good for that one call.
    Options& options;
    OptionReader& reader;
    BenchOptionParser bench;
    bool portGiven = false;
    // The last request wins: --help --version leaves Version here.
    std::optional<Options::Action> asked;
};

// Reads one option, its value from the reader: the message that refuses it, or nothing.
using ReadOption = std::optional<std::string> (*)(std::string_view name, Reading& reading);

// --help and --version are answered wherever they stand, whatever else is wrong.
std::optional<std::string> Ask(std::string_view name, Reading& reading, Options::Action action) {
    // Short options cannot be bundled: the sorter turns -hV into --help=V, which is refused here.
    if (reading.reader.HasInlineValue()) {
        return std::string(name) + " takes no value";
    }
    reading.asked = action;
    return std::nullopt;
}

std::optional<std::string> Pace(std::string_view name, Reading& reading, bool paced) {
    if (reading.reader.HasInlineValue()) {
        return std::string(name) + " takes no value";
    }
    // Both names go to the check together, since the two options set the same field.
    if (auto repeated = reading.reader.Repeated("--slow", "--fast")) {
        return repeated;
    }
    reading.options.paced = paced;
    return std::nullopt;
}

// --port, --capture and --capture-limit, as both programs read them.
std::optional<std::string> ReadBench(std::string_view name, Reading& reading) {
    // Keeps an earlier true, because this function also runs for --capture and --capture-limit,
    // which must not undo a --port already seen.
    reading.portGiven = reading.portGiven || name == "--port";
    return reading.bench.Read(name, reading.reader);
}

// The value of an option given once with one, in `value`; else the message that refuses it.
std::optional<std::string> OnceWithValue(std::string_view name, Reading& reading,
                                         std::string_view& value) {
    // An empty value, as in --unit=, is refused just like a missing one. The caller's view is set
    // only on success, and it points into text the sorter owns, so whatever has to last is copied
    // into a std::string.
    const std::optional<std::string_view> given = reading.reader.Value();
    if (!given || given->empty()) {
        return std::string(name) + " needs a value";
    }
    if (auto repeated = reading.reader.Repeated(name)) {
        return repeated;
    }
    value = *given;
    return std::nullopt;
}

std::optional<std::string> ReadLpt(std::string_view name, Reading& reading) {
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    // Compared as text, not as a number, so 01 is refused.
    if (value != "1" && value != "2") {
        return "--lpt takes 1 (" + wire::AddressText(wire::kLpt1Base) + ") or 2 (" +
               wire::AddressText(wire::kLpt2Base) + "), not " + QuotedText(value);
    }
    reading.options.portBase = value == "1" ? wire::kLpt1Base : wire::kLpt2Base;
    return std::nullopt;
}

std::optional<std::string> ReadDrivers(std::string_view name, Reading& reading) {
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    const auto count = Number(value);
    // The lower bound also turns away the negative numbers that Number lets through.
    if (!count || *count < 1 || *count > wire::kMaxDrivers) {
        return "--drivers takes a number from 1 to " + std::to_string(wire::kMaxDrivers) +
               ", not " + QuotedText(value);
    }
    reading.options.drivers = *count;
    return std::nullopt;
}

std::optional<std::string> ReadStep(std::string_view name, Reading& reading) {
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    reading.options.stepHold = ParseMilliseconds(value);
    // Tests whether a value was parsed, not how large it is, so --step 0 passes with a hold of
    // zero. On a refusal stepHold stays empty, and the caller ends the parsing with an error.
    if (!reading.options.stepHold) {
        return "--step takes a whole number of milliseconds from 0 to " +
               std::to_string(kMostMilliseconds) + ", not " + QuotedText(value);
    }
    return std::nullopt;
}

std::optional<std::string> ReadAnswer(std::string_view name, Reading& reading) {
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    if (value != "yes" && value != "no") {
        return "--answer takes yes or no, not " + QuotedText(value);
    }
    // Just two words get this far, so one comparison settles both: no gives false, which differs
    // from leaving the option out, when this line never runs.
    reading.options.answer = value == "yes";
    return std::nullopt;
}

// An option without a value that turns `flag` on.
std::optional<std::string> ReadFlag(std::string_view name, Reading& reading, bool Options::*flag) {
    if (reading.reader.HasInlineValue()) {
        return std::string(name) + " takes no value";
    }
    if (auto repeated = reading.reader.Repeated(name)) {
        return repeated;
    }
    // The pointer to member lets one function serve several flags; the row in kOptions picks the
    // field.
    reading.options.*flag = true;
    return std::nullopt;
}

std::optional<std::string> ReadUnit(std::string_view name, Reading& reading) {
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    // The message goes back unchanged, as it already quotes the value. The word ask passes as
    // three printable characters and is stored like any serial.
    if (std::string fault = UnitFault(value); !fault.empty()) {
        return fault;
    }
    reading.options.unit = std::string(value);
    return std::nullopt;
}

std::optional<std::string> ReadResults(std::string_view name, Reading& reading) {
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    // Stored as typed, none and URIs included; nothing is opened or checked at this point.
    reading.options.results = std::string(value);
    return std::nullopt;
}

std::optional<std::string> ReadFormat(std::string_view name, Reading& reading) {
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    if (value != "text" && value != "json" && value != "csv") {
        return "--format takes text, json or csv, not " + QuotedText(value);
    }
    reading.options.format = std::string(value);
    return std::nullopt;
}

// --script and --since: a text the record is compared with as it is.
std::optional<std::string> ReadRecordFilter(std::string_view name, Reading& reading) {
    // The name arrives in its long form, so comparing it with --script is enough to choose the
    // field. A date for --since is not checked here.
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    (name == "--script" ? reading.options.script : reading.options.since) = std::string(value);
    return std::nullopt;
}

std::optional<std::string> ReadLimit(std::string_view name, Reading& reading) {
    std::string_view value;
    if (auto refused = OnceWithValue(name, reading, value)) {
        return refused;
    }
    // Nothing comes back for text that is no int, and the check below also refuses 0 and negative
    // numbers. The refusal ends the parsing, so a bad limit left in the field comes with
    // Action::Error.
    reading.options.limit = Number(value);
    if (!reading.options.limit || *reading.options.limit < 1) {
        return "--limit takes a whole number of runs from 1, not " + QuotedText(value);
    }
    return std::nullopt;
}

// The path itself is taken while sorting, so that a run that cannot start still reports.
std::optional<std::string> ReadJunit(std::string_view name, Reading& reading) {
    // The path is dropped after the checks for a missing value and a repeat, as ArgumentSorter has
    // already kept it.
    std::string_view path;
    return OnceWithValue(name, reading, path);
}

// One row per option: adding an option is a row and what reads it.
struct OptionName {
    char shortName;  // '\0': none
    std::string_view longName;
    // Tells the sorter whether to take the next argument as the value. It must agree with what the
    // read function expects: a false here for an option that needs a value would leave "--name
    // value" with its value among the command's words.
    bool takesValue;
    ReadOption read;
};

// The lambdas capture nothing, so they convert to the plain function pointer ReadOption; they
// supply the extra argument that Ask, Pace and ReadFlag need. Long and short names must be unique,
// since FindOption returns the first row that matches.
constexpr OptionName kOptions[] = {
    {'h', "--help", false,
     [](std::string_view name, Reading& reading) {
         return Ask(name, reading, Options::Action::Help);
     }},
    {'V', "--version", false,
     [](std::string_view name, Reading& reading) {
         return Ask(name, reading, Options::Action::Version);
     }},
    {'\0', "--slow", false,
     [](std::string_view name, Reading& reading) { return Pace(name, reading, true); }},
    {'\0', "--fast", false,
     [](std::string_view name, Reading& reading) { return Pace(name, reading, false); }},
    {'p', "--port", true, &ReadBench},
    {'l', "--lpt", true, &ReadLpt},
    {'d', "--drivers", true, &ReadDrivers},
    {'c', "--capture", true, &ReadBench},
    {'\0', "--capture-limit", true, &ReadBench},
    {'j', "--junit", true, &ReadJunit},
    {'\0', "--step", true, &ReadStep},
    {'\0', "--answer", true, &ReadAnswer},
    {'\0', "--stop-on-fail", false,
     [](std::string_view name, Reading& reading) {
         return ReadFlag(name, reading, &Options::stopOnFail);
     }},
    {'\0', "--no-settings", false,
     [](std::string_view name, Reading& reading) {
         return ReadFlag(name, reading, &Options::noSettings);
     }},
    {'u', "--unit", true, &ReadUnit},
    {'r', "--results", true, &ReadResults},
    {'\0', "--format", true, &ReadFormat},
    {'\0', "--script", true, &ReadRecordFilter},
    {'\0', "--since", true, &ReadRecordFilter},
    {'\0', "--limit", true, &ReadLimit},
};

// Accepts both forms, because the sorter looks up names as typed and ParseOptions looks them up
// again in long form. For -d the size is 2 and the second character picks the --drivers row. The
// first character is not checked, so callers pass names that start with a dash.
const OptionName* FindOption(std::string_view name) {
    for (const OptionName& option : kOptions) {
        if (name == option.longName ||
            (option.shortName != '\0' && name.size() == 2 && name[1] == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// The arguments in any order: "--name value", "--name=value", "-n value" and "-nvalue" are
// options wherever they stand, up to a "--"; "-" and every other word belong to the command.
// Each option comes out in its long form with its value after "=", as the shared option
// reader takes it.
class ArgumentSorter {
public:
    explicit ArgumentSorter(const std::vector<std::string_view>& arguments) {
        bool optionsEnd = false;
        for (std::size_t next = 0; next < arguments.size(); ++next) {
            const std::string_view argument = arguments[next];
            // The flag is tested first, so after -- even a text such as -x, or a second --, is
            // kept as a word.
            if (optionsEnd || argument == "-" || !argument.starts_with("-")) {
                words.push_back(argument);
                continue;
            }
            if (argument == "--") {
                optionsEnd = true;
                continue;
            }
            std::string_view name = argument;
            std::optional<std::string_view> value;
            if (argument.starts_with("--")) {
                // Splits at the first equals sign, so --results=a=b has the value a=b. With
                // --unit= the value is present but empty, which keeps the next argument from being
                // taken in its place.
                if (const std::size_t equals = argument.find('=');
                    equals != std::string_view::npos) {
                    name = argument.substr(0, equals);
                    value = argument.substr(equals + 1);
                }
            } else if (argument.size() > 2) {
                // -d4 becomes the name -d and the value 4. An equals sign is not removed in this
                // form: -d=4 has the value =4, which ReadDrivers refuses.
                name = argument.substr(0, 2);
                value = argument.substr(2);
            }
            const OptionName* option = FindOption(name);
            if (option == nullptr) {
                // Kept as typed so that the message can quote it, but without any value after an
                // equals sign. The argument that follows is not consumed either, as nothing tells
                // whether it belongs to this option.
                options.emplace_back(name);  // refused by the reader
                continue;
            }
            // The next argument is taken whatever it looks like: --unit --fast makes --fast the
            // unit. An option that still lacks its value here was the last argument, so no other
            // option follows it in the sorted list.
            if (option->takesValue && !value && next + 1 < arguments.size()) {
                value = arguments[++next];
            }
            std::string sorted(option->longName);
            // Added even for an option that takes no value, so that --fast=x reaches Pace with its
            // value and is refused there.
            if (value) {
                sorted.append("=").append(*value);
            }
            options.push_back(std::move(sorted));
            if (option->longName == "--junit" && value) {
                // With several --junit options the last path stays.
                junitPath = *value;
            }
        }
    }

    // Owns its strings, because the long forms are put together here and exist nowhere else.
    std::vector<std::string> options;
    // Views of the caller's text, as is junitPath. ParseOptions passes the words on as the
    // command, so that text must outlive the Options it returns.
    std::vector<std::string_view> words;
    std::string_view junitPath;
};

}  // namespace

Options ParseOptions(const std::vector<std::string_view>& arguments) {
    Options options;
    const ArgumentSorter sorted(arguments);
    // Known before any fault, so that the report of a run that cannot start is written.
    options.command = sorted.words;
    options.junitPath = std::string(sorted.junitPath);
    // Returns a copy of the options as read so far, so the command and the JUnit path set above
    // are still there beside the error.
    const auto fail = [&options](std::string message) {
        options.action = Options::Action::Error;
        options.error = std::move(message);
        return options;
    };
    // The reader works on views into the strings of the sorter, which therefore has to stay alive
    // and unchanged until the reading is over.
    const std::vector<std::string_view> named(sorted.options.begin(), sorted.options.end());
    OptionReader reader(named);
    Reading reading{options, reader, {}, false, std::nullopt};
    while (reader.AtOption()) {
        const std::string_view name = reader.Name();
        const OptionName* option = FindOption(name);
        // Known options come here in long form, so a fault in -d speaks of --drivers, while an
        // unknown one is quoted as typed.
        if (option == nullptr) {
            return fail("unknown option " + QuotedText(name));
        }
        if (auto refused = option->read(name, reading)) {
            return fail(std::move(*refused));
        }
    }
    // Comes before the checks on the bench and the command, so that kldctl --help needs no
    // command.
    if (reading.asked) {
        options.action = *reading.asked;
        return options;
    }
    if (auto refused = reading.bench.Finish()) {
        return fail(std::move(*refused));
    }
    options.bench = reading.bench.Options();
    // With --port auto the parser's choice stands; with just --capture the choice is set here, as
    // that option does not count as naming a port.
    if (!reading.portGiven) {
        // kldctl tests boards: never the simulated chain unless asked for.
        options.bench.port.choice = PortMode::Lpt;
    }
    // Checks that there is a word at all, not that it names a known command.
    if (options.command.empty()) {
        return fail("no command given: write, read, stream, run, history, yield or ports");
    }
    return options;
}

std::string UnitFault(std::string_view unit) {
    std::size_t characters = 0;
    // Counts characters while pos moves by bytes: "é7" in composed UTF-8 is three bytes, so pos
    // goes 0, 2, 3 and the count ends at 2. The limit therefore does not shrink for text beyond
    // ASCII.
    for (std::size_t pos = 0; pos < unit.size(); ++characters) {
        const std::optional<Utf8Character> character = LeadingCharacter(unit.substr(pos));
        if (!character || IsControl(character->code)) {
            return "the unit " + QuotedText(unit) +
                   " holds a character that is not printable; a unit is printable text, as a "
                   "label or a barcode gives it";
        }
        pos += character->length;
    }
    // Reached once the whole text has proved printable, so the count covers all of it. An empty
    // unit skips the loop and is refused here with a count of 0. Usage spells its limit out as 64
    // instead of using kUnitLimit, so the two need to be kept in step.
    if (characters == 0 || characters > kUnitLimit) {
        return "the unit " + QuotedText(unit) + " is " + std::to_string(characters) +
               " characters long; a unit is 1 to " + std::to_string(kUnitLimit);
    }
    return {};
}

// The driver and millisecond limits and the port addresses come from the same constants the option
// readers use, so help and refusals agree; other figures, such as 64M and 500, are plain text to
// be updated by hand. The text from AdapterHelp has to end its own last line, because the --lpt
// entry follows it directly.
std::string Usage() {
    return "Usage: kldctl [OPTIONS] write DRIVER REGISTER VALUE\n"
           "       kldctl [OPTIONS] read DRIVER REGISTER\n"
           "       kldctl [OPTIONS] stream SECONDS\n"
           "       kldctl [OPTIONS] probe           counts the drivers that answer on DOUT\n"
           "       kldctl [OPTIONS] identify        shows each driver's number on its digits\n"
           "       kldctl [OPTIONS] pattern NAME    lights every LED of every driver in steps:\n"
           "                                        segments, digits, all or checker\n"
           "       kldctl [OPTIONS] run SCRIPT      (SCRIPT - reads standard input)\n"
           "       kldctl ports                     (the ports and adapters found here)\n"
           "       kldctl [OPTIONS] history         the runs on record, newest first\n"
           "       kldctl [OPTIONS] yield           per script: units, first-pass and final yield\n"
           "\n"
           "Writes and reads the registers of a chain of KLD5310/KLD5312 LED display drivers\n"
           "on a parallel port, or runs a script of such commands with expectations.\n"
           "\n"
           "  DRIVER    1 to the chain length (driver 1 is wired to the PC), or all (write)\n"
           "  REGISTER  noop, digit0 to digit7, decode, intensity, scan-limit, shutdown,\n"
           "            test, or an address as one or two hex digits (0x optional)\n"
           "  VALUE     one or two hex digits (0x optional)\n"
           "\n"
           "Options go before or after the command, each once; -- ends them.\n"
           "  -p, --port lpt|sim|auto  the parallel port LPT1/LPT2 (lpt, the default), the\n"
           "                       simulated chain (sim), or the parallel port when it can\n"
           "                       be used, else the simulated chain (auto, which says so)\n"
           "  -p, --port ADAPTER   one adapter instead of the LPT1/LPT2 port:\n" +
           std::string(AdapterHelp()) + "  -l, --lpt 1|2        LPT1 (" +
           wire::AddressText(wire::kLpt1Base) + ") or LPT2 (" + wire::AddressText(wire::kLpt2Base) +
           ")\n"
           "  -d, --drivers N      the chain length, 1 to " +
           std::to_string(wire::kMaxDrivers) +
           "\n"
           "  --slow, --fast       the paced interface (at most 500 bits per second), or not\n"
           "  -c, --capture FILE   records every port access in FILE as a Value Change Dump\n"
           "  --capture-limit SIZE stops the capture at SIZE bytes (K, M, G: KiB, MiB, GiB;\n"
           "                       64M unless given)\n"
           "  -j, --junit FILE     run: also writes a JUnit XML report to FILE\n"
           "  --step MS            holds each step of a pattern MS milliseconds (0 to " +
           std::to_string(kMostMilliseconds) +
           ";\n"
           "                       500 unless given); run: where a pattern line gives none\n"
           "  --answer yes|no      run: answers every question without asking anyone\n"
           "  --stop-on-fail       run: a failed expectation ends the run, as after require\n"
           "  -u, --unit SERIAL|ask  run: the unit under test (printable, at most 64\n"
           "                       characters), or asked on the terminal; history: its runs\n"
           "  -r, --results FILE|URI|none  run, history, yield: the results store, a SQLite\n"
           "                       FILE or a postgresql:// URI; none records nothing\n"
           "  --script NAME, --since DATE  history, yield: the runs of one script, or from a\n"
           "                       date or time on (UTC, 2026-12-17 or 2026-12-17T08:00)\n"
           "  --limit N            history: the newest N runs\n"
           "  --format text|json|csv  history, yield: how the record is shown\n"
           "  --no-settings        reads no KLD5312.ini: what the command line leaves open is\n"
           "                       LPT1, one driver, fast\n"
           "  -h, --help           show this text\n"
           "  -V, --version        show the version\n"
           "\n"
           "Without --lpt, --drivers, --slow or --fast the value comes from KLD5312.ini in the\n"
           "working folder when it is there (it is never written, and what is taken from it is\n"
           "said: a TAP comment and JUnit properties, or on stderr), else LPT1, one driver, fast.\n"
           "A capture, a JUnit report and the script must be three files, none of them\n"
           "KLD5312.ini. SIGINT, SIGTERM, SIGHUP or a closed standard output end a run after\n"
           "the frame in progress, with its reports and capture complete.\n"
           "Questions (ask, and display on a port other than sim) are asked on the terminal\n"
           "that controls kldctl, never on standard input; without one they are skipped.\n"
           "Every run is recorded in $XDG_STATE_HOME/kld-testbench/results.sqlite\n"
           "(~/.local/state/... without it) unless --results says otherwise.\n"
           "Exit status: 0 done, 1 an expectation failed (probe: not as many drivers answered\n"
           "as the bench is set up for), 2 usage or script error (nothing sent), 3 the port,\n"
           "the capture, a report or the results store failed, 4 interrupted. See kldctl(1).\n";
}

// One operand must be a std::string, as + cannot join two string literals.
std::string VersionText() { return std::string("kldctl ") + KLD_VERSION; }

}  // namespace kld::cli
