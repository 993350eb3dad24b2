/*
 * Turns script text, or the words of one command line, into checked commands. ParseScript cuts the
 * text into lines and words and gives each line that has words to a fresh LineParser, which finds
 * the command's row in a table, checks the word count and lets the row's reader fill the command.
 * Faults are thrown as LineError: a script gathers one per faulty line and goes on, a command line
 * returns its text. The chain length passes from line to line by reference, so lines must be
 * parsed in order. Test names are made unique last.
 */
#include "cli/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "bench_core/bench_session.h"
#include "cli/script_words.h"
#include "protocol/register_names.h"
#include "protocol/wire.h"
#include "text_util/printable_text.h"

namespace kld::cli {
namespace {

constexpr double kLongestStreamSeconds = 3600;
constexpr std::string_view kRequire = "require";

// The number must fill the whole text: "12" gives 12, while "12a", "-0", "+3", an empty text and a
// number too large for int give nothing. Callers can thus rely on a result of 0 or more.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() ||
        text[0] == '-') {
        return std::nullopt;
    }
    return value;
}

// One or two hex digits, "0x" optional.
std::optional<std::uint8_t> HexByte(std::string_view text) {
    // The prefix goes only when something follows it. A bare "0x" keeps its x, which then fails
    // the test that all of the text was read.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The length is tested after the prefix is gone: "0x0F" gives 15, but "00F" is refused
    // although its value would fit. Two digits reach 255 at most, so the cast below loses nothing.
    if (text.empty() || text.size() > 2 || error != std::errc{} ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Parses the words of one line, once: Parse moves the finished command out. The words and the
// chain length are held by reference and must outlive the parser; a drivers line writes its number
// through that reference, which is how it reaches the lines after it.
class LineParser {
public:
    LineParser(const Words& words, int& drivers, std::chrono::milliseconds stepHold)
        : words_(words), drivers_(drivers), stepHold_(stepHold) {}

    using Kind = Command::Kind;
    // One row per command: adding a command is a row and the reader of its words.
    struct Form {
        std::string_view name;
        Kind kind;
        bool onCommandLine;  // also a command of its own on kldctl's command line
        // Its words with the name: `words`, or `orWords` where "== VALUE" may follow.
        std::size_t words;
        // For pattern this is the count with STEP_MS. A command with a single form repeats `words`
        // here, since both counts are always compared.
        std::size_t orWords;
        std::string_view wrongCount;  // the refusal of any other count
        void (LineParser::*read)();   // reads the words after the name; null: there are none
    };
    static const std::array<Form, 11> kForms;

    static const Form* Find(std::string_view name) {
        const auto form = std::find_if(kForms.begin(), kForms.end(),
                                       [name](const Form& row) { return row.name == name; });
        return form == kForms.end() ? nullptr : &*form;
    }

    // "a, b and c": the names of the commands (those the command line takes, when asked),
    // then `more`, the last after `last`.
    static std::string Names(bool commandLineOnly, std::vector<std::string_view> more,
                             std::string_view last) {
        std::vector<std::string_view> names;
        for (const Form& form : kForms) {
            if (form.onCommandLine || !commandLineOnly) {
                names.push_back(form.name);
            }
        }
        names.insert(names.end(), more.begin(), more.end());
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The first name is tested before the last, so a list of one gets no separator at all.
            text += i == 0 ? "" : i + 1 == names.size() ? last : ", ";
            text += names[i];
        }
        return text;
    }

    // The words must not be empty, as the first is looked at without a test. The steps depend on
    // their order: the prefix is taken off, then the name is found, then the count is checked, and
    // only then does a reader index into the words.
    Command Parse() {
        command_.text = Joined(words_);
        if (!words_[0].quoted && words_[0].text == kRequire) {
            if (words_.size() == 1) {
                throw LineError{"require takes an expectation: require probe == 4"};
            }
            command_.required = true;
            // From here At and Count start at the command's name, so the readers use the same
            // indexes with and without the prefix: in "require probe == 4" the number is At(3) of
            // the line but Plain(2) to ReadProbe.
            first_ = 1;
        }
        const std::string_view name = At(0).text;
        const Form* form = Find(name);
        if (form == nullptr) {
            throw LineError{"unknown command " + QuotedText(name) + "; the commands are " +
                            Names(false, {kRequire}, " and ")};
        }
        // Both counts include the name. "read 1 R ==" has four words and matches neither 3 nor 5,
        // so a reader never meets a half-written expectation.
        if (Count() != form->words && Count() != form->orWords) {
            throw LineError{std::string(form->wrongCount)};
        }
        command_.kind = form->kind;
        if (form->read != nullptr) {
            (this->*form->read)();
        }
        // This has to follow the reader, because only the reader sets `expects`: "require probe"
        // fails here, "require probe == 4" passes.
        if (command_.required && !command_.expects) {
            throw LineError{
                "require goes before an expectation (read ... == VALUE, probe == N, "
                "display or ask), not before " +
                std::string(name) + " without one"};
        }
        // An ask by its question, anything else by its words without "require".
        command_.testName = !command_.question.empty() ? command_.question
                            : first_ == 0              ? command_.text
                                                       : command_.text.substr(kRequire.size() + 1);
        return std::move(command_);
    }

private:
    // There is no bounds test: the count check in Parse makes the indexes valid, and a reader
    // looks at optional words only after asking Count.
    const Word& At(std::size_t index) const { return words_[first_ + index]; }
    std::size_t Count() const { return words_.size() - first_; }

    void ReadDrivers() {
        const auto count = WholeNumber(Plain(1));
        if (!count || *count < 1 || *count > wire::kMaxDrivers) {
            throw LineError{"the chain length " + QuotedText(Plain(1)) + " is out of range: 1 to " +
                            std::to_string(wire::kMaxDrivers)};
        }
        command_.drivers = *count;
        // Later lines are checked against this length, so a driver number can be valid below a
        // drivers line and refused above it.
        drivers_ = *count;
    }

    // The one command that accepts "all" as its driver. Words are read from left to right, so the
    // first faulty one is the one reported.
    void ReadWrite() {
        command_.driver = Driver(Plain(1), true);
        command_.address = Register(Plain(2));
        command_.value = Value(Plain(3));
    }

    void ReadRead() {
        command_.driver = Driver(Plain(1), false);
        command_.address = Register(Plain(2));
        if (Count() == 5) {
            Equals(3, "read DRIVER REGISTER == VALUE");
            // With `expects` set, `value` is the byte the read should return, not one to send.
            command_.expects = true;
            command_.value = Value(Plain(4));
        }
    }

    void ReadStream() { command_.duration = Seconds(Plain(1)); }

    void ReadSleep() { command_.duration = Milliseconds(Plain(1), "sleep"); }

    void ReadPattern() {
        command_.pattern = FindDisplayPattern(Plain(1));
        if (command_.pattern == nullptr) {
            throw LineError{"unknown pattern " + QuotedText(Plain(1)) + ": use " +
                            DisplayPatternNames()};
        }
        // A written hold wins over the default for this command only, and 0 is accepted as a hold.
        command_.duration =
            Count() == 3 ? Milliseconds(Plain(2), "a pattern's STEP_MS") : stepHold_;
    }

    void ReadAsk() {
        if (!At(1).quoted) {
            throw LineError{"the question must be in double quotes: ask \"QUESTION\""};
        }
        // Parse tells an ask by its question not being empty when it picks the test name, so an
        // empty one must not get through.
        if (At(1).text.empty()) {
            throw LineError{"the question is empty: ask \"QUESTION\""};
        }
        command_.expects = true;
        command_.question = std::string(At(1).text);
    }

    void ReadDisplay() {
        command_.driver = Driver(Plain(1), false);
        Equals(2, "display DRIVER == \"TEXT\"");
        if (!At(3).quoted) {
            throw LineError{
                "the display text must be in double quotes: display DRIVER == \"TEXT\""};
        }
        // Unlike a question, the text may be empty here: `expects` alone marks the check.
        command_.expects = true;
        command_.displayText = std::string(At(3).text);
    }

    void ReadProbe() {
        if (Count() == 3) {
            Equals(1, "probe == N");
            const auto count = WholeNumber(Plain(2));
            // No lower bound is needed, since WholeNumber gives nothing negative. 0 is a valid
            // expectation, which is why `expects` is set apart from the number.
            if (!count || *count > wire::kLongestCountedChain) {
                throw LineError{"probe == N takes a number of drivers from 0 to " +
                                std::to_string(wire::kLongestCountedChain) + ", not " +
                                QuotedText(Plain(2))};
            }
            command_.expects = true;
            command_.answering = *count;
        }
    }

    // Words with a fixed meaning are read through this, so a quoted "all", "==" or number is
    // refused rather than taken for the bare word.
    std::string_view Plain(std::size_t index) const {
        if (At(index).quoted) {
            throw LineError{"unexpected quoted text " + QuotedText(At(index).text)};
        }
        return At(index).text;
    }

    void Equals(std::size_t index, std::string_view form) const {
        if (Plain(index) != "==") {
            throw LineError{"expected " + std::string(form)};
        }
    }

    // Gives a number within both the protocol's limit and the present chain, or kAllDrivers, which
    // is not compared with the chain length. The two limits are tested apart so that each has its
    // own message: with a chain of 4, "5" is told how to set the length, while "0" is told the
    // range.
    int Driver(std::string_view text, bool allowAll) const {
        if (text == "all") {
            if (!allowAll) {
                throw LineError{std::string(At(0).text) + " takes one driver, not \"all\""};
            }
            return kAllDrivers;
        }
        const auto driver = WholeNumber(text);
        if (!driver || *driver < 1 || *driver > wire::kMaxDrivers) {
            throw LineError{"the driver " + QuotedText(text) + " is not a number from 1 to " +
                            std::to_string(wire::kMaxDrivers) + (allowAll ? " or \"all\"" : "")};
        }
        if (*driver > drivers_) {
            throw LineError{"driver " + std::string(text) + " is beyond the chain of " +
                            std::to_string(drivers_) + (drivers_ == 1 ? " driver" : " drivers") +
                            " (set the length with \"drivers N\" or --drivers)"};
        }
        return *driver;
    }

    static std::uint8_t Register(std::string_view text) {
        // Names are tried before hex digits, so a name that could also be read as a number means
        // the named register.
        if (const auto address = wire::RegisterAddress(text)) {
            return *address;
        }
        if (const auto address = HexByte(text)) {
            return *address;
        }
        throw LineError{"unknown register " + QuotedText(text) + ": use " +
                        std::string(wire::kRegisterNameList) +
                        ", or an address as one or two hex digits"};
    }

    static std::uint8_t Value(std::string_view text) {
        if (const auto value = HexByte(text)) {
            return *value;
        }
        throw LineError{"the value " + QuotedText(text) +
                        " is not one or two hex digits from 00 to FF (0x optional)"};
    }

    static std::chrono::milliseconds Milliseconds(std::string_view text, std::string_view what) {
        if (const auto ms = ParseMilliseconds(text)) {
            return *ms;
        }
        throw LineError{std::string(what) + " takes a whole number of milliseconds from 0 to " +
                        std::to_string(kMostMilliseconds) + ", not " + QuotedText(text)};
    }

    static std::chrono::nanoseconds Seconds(std::string_view text) {
        double seconds = 0;
        // The fixed format leaves out exponents: reading "1e3" stops at the e and the text is
        // refused. Fractions such as "0.5" pass.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds,
                                                  std::chars_format::fixed);
        // Written as !(seconds > 0) so that "nan", which from_chars can read, is refused too;
        // "inf" falls to the upper limit.
        if (error != std::errc{} || end != text.data() + text.size() || !(seconds > 0) ||
            seconds > kLongestStreamSeconds) {
            throw LineError{"stream takes a number of seconds above 0 and up to " +
                            std::to_string(static_cast<int>(kLongestStreamSeconds)) + ", not " +
                            QuotedText(text)};
        }
        // At the limit of 3600 seconds this is 3.6e12, far inside 64 bits. Rounding instead of
        // cutting keeps a fraction that a double holds slightly too low from losing a nanosecond.
        return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
    }

    const Words& words_;
    int& drivers_;
    const std::chrono::milliseconds stepHold_;
    std::size_t first_ = 0;  // 1 after "require"
    Command command_;
};

// The order of the rows is the order in which messages list the commands. The size is written both
// here and in the declaration, and both must grow with a new row. A reader may index as far as the
// smaller count allows and must ask Count before going further.
const std::array<LineParser::Form, 11> LineParser::kForms = {{
    {"drivers", Kind::Drivers, false, 2, 2, "expected drivers N", &LineParser::ReadDrivers},
    {"write", Kind::Write, true, 4, 4, "expected write DRIVER REGISTER VALUE",
     &LineParser::ReadWrite},
    {"read", Kind::Read, true, 3, 5, "read takes DRIVER REGISTER, optionally followed by == VALUE",
     &LineParser::ReadRead},
    {"stream", Kind::Stream, true, 2, 2, "expected stream SECONDS", &LineParser::ReadStream},
    {"sleep", Kind::Sleep, false, 2, 2, "expected sleep MILLISECONDS", &LineParser::ReadSleep},
    {"show", Kind::Show, false, 1, 1, "expected show", nullptr},
    {"display", Kind::Display, false, 4, 4, "expected display DRIVER == \"TEXT\"",
     &LineParser::ReadDisplay},
    {"probe", Kind::Probe, true, 1, 3,
     "probe takes nothing, or == N: the drivers expected to answer", &LineParser::ReadProbe},
    {"identify", Kind::Identify, true, 1, 1, "expected identify", nullptr},
    {"pattern", Kind::Pattern, true, 2, 3, "expected pattern NAME, optionally followed by STEP_MS",
     &LineParser::ReadPattern},
    {"ask", Kind::Ask, false, 2, 2, "expected ask \"QUESTION\"", &LineParser::ReadAsk},
}};

// The next line of `text` without its end (LF, CR LF or a lone CR), taken off `text`.
std::string_view NextLine(std::string_view& text) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    // At least one character is taken off any text that is not empty, so the caller's loop ends.
    // In "a\r\nb" the end is at 1, `next` moves from 2 to 3 and "b" is left; without the step past
    // the LF, a CR LF would count as two lines and shift the line numbers.
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() &&
        text[next] == '\n') {
        ++next;
    }
    text.remove_prefix(next);
    return line;
}

// A name that comes again, or that the reports' own case has, takes the first of " (2)",
// " (3)"... that no test of the script is named, so that every name in a report is one
// test's and a repeat never takes a name written in the script.
void NameTests(std::vector<Command>& commands) {
    std::set<std::string, std::less<>> taken = {std::string(kRunCaseName),
                                                std::string(kCaptureTest)};
    // The written names are all gathered before any is changed. For tests a, a and "a (2)", the
    // second a finds "a (2)" taken by the later line and becomes "a (3)".
    for (const Command& command : commands) {
        if (command.IsExpectation()) {
            taken.insert(command.testName);
        }
    }
    std::set<std::string, std::less<>> given;
    std::map<std::string, int, std::less<>> lastSuffix;
    for (Command& command : commands) {
        // The first holder of a name keeps it, as the insertion succeeds. A reserved name is never
        // inserted and goes on to get a suffix even at its first use.
        if (!command.IsExpectation() ||
            (command.testName != kRunCaseName && command.testName != kCaptureTest &&
             given.insert(command.testName).second)) {
            continue;
        }
        // Counting starts at 1, so the first suffix tried is 2. The last number is remembered per
        // name, which spares a script with many repeats from trying all the earlier suffixes
        // again.
        int& suffix = lastSuffix.try_emplace(command.testName, 1).first->second;
        std::string name;
        do {
            name = command.testName + " (" + std::to_string(++suffix) + ")";
        } while (!taken.insert(name).second);
        command.testName = std::move(name);
    }
}

}  // namespace

int Script::ExpectationCount() const {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [](const Command& c) { return c.IsExpectation(); }));
}

// `drivers` is the length at the start of the script; being a copy, it can be changed by drivers
// lines without the caller's number changing. Commands are gathered even when other lines have
// errors, so a caller must look at `errors` before it uses them.
Script ParseScript(std::string_view text, int drivers, std::chrono::milliseconds stepHold) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first word and make a valid first command
    // unknown.
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    Script script;
    // Room for a command a line, up to a bound that a file of blank lines cannot inflate:
    // a long script then never moves its commands, nor touches fresh memory at each growth.
    constexpr std::size_t kCommandsReserved = std::size_t{1} << 16;
    script.commands.reserve(std::min<std::size_t>(
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1,
        kCommandsReserved));
    int line = 0;
    bool anyCommand = false;
    while (!text.empty()) {
        ++line;
        const std::string_view lineText = NextLine(text);
        try {
            // Tested before the line is split, so an overlong line costs no further work and its
            // text does not enter the message.
            if (lineText.size() > kMostLineBytes) {
                throw LineError{"the line is longer than " + std::to_string(kMostLineBytes) +
                                " bytes"};
            }
            std::string_view comment;
            const Words words = SplitWords(lineText, comment);
            // A blank line, or one with just a comment, yields no command, but it has been counted
            // already, so the numbers in errors match the file.
            if (words.empty()) {
                continue;
            }
            anyCommand = anyCommand || LineParser::Find(words[0].text) != nullptr;
            // If this throws, nothing of the line is added and the loop goes on with the next one,
            // so one pass reports the faults of many lines.
            Command command = LineParser(words, drivers, stepHold).Parse();
            command.line = line;
            // A comment after a command serves as its label and replaces the name Parse chose.
            // PrintableText is given a length limit, and two labels may come out alike.
            if (!comment.empty()) {
                command.testName = PrintableText(comment, kMostLabelLength);
            }
            script.commands.push_back(std::move(command));
        } catch (const LineError& error) {
            script.errors.push_back({line, error.what});
        }
    }
    // A file of which no line is a command is someone else's (notes, a key, a password
    // file): its first fault says so, and no other line of it is quoted anywhere.
    if (!anyCommand && script.errors.size() > 1) {
        script.errors.resize(1);
        script.errors[0].what += "; no line of the file is a command: it is not a kldctl script";
    }
    // Runs after the last line because labels, too, must be unique, and a suffix can be chosen
    // only when all names are known.
    NameTests(script.commands);
    return script;
}

// Gives the command, or nothing with the reason in `error`; on success `error` is not written.
std::optional<Command> ParseCommandLineCommand(const std::vector<std::string_view>& words,
                                               int drivers, std::string& error,
                                               std::chrono::milliseconds stepHold) {
    if (words.empty()) {
        error = "no command given: " + LineParser::Names(true, {"run"}, " or ");
        return std::nullopt;
    }
    // "require" has no row in the table, so it is refused here as unknown and Parse never sees it
    // from this path.
    if (const auto* form = LineParser::Find(words[0]); form == nullptr || !form->onCommandLine) {
        error = "unknown command " + QuotedText(words[0]) + "; the commands are " +
                LineParser::Names(true, {"run", "ports"}, " and ");
        return std::nullopt;
    }
    try {
        // Each word is marked as not quoted. The commands that need quoted text, ask and display,
        // have been turned away above.
        Words plain;
        for (const std::string_view word : words) {
            plain.push_back({word, false});
        }
        Command command = LineParser(plain, drivers, stepHold).Parse();
        // Checked after parsing, so a malformed expectation gets its own message first and a
        // well-formed one is sent to a script.
        if (command.expects) {
            throw LineError{"an expectation (==) belongs in a script: kldctl run SCRIPT"};
        }
        // Three words mean that STEP_MS was given; with two, the hold is the caller's `stepHold`.
        if (command.kind == Command::Kind::Pattern && words.size() == 3) {
            throw LineError{
                "on the command line a step's hold is an option: kldctl --step MS "
                "pattern NAME"};
        }
        return command;
    } catch (const LineError& lineError) {
        error = lineError.what;
        return std::nullopt;
    }
}

// Gives 0 up to kMostMilliseconds and nothing for any other text. A number beyond int is already
// refused by WholeNumber, so it cannot wrap into the range.
std::optional<std::chrono::milliseconds> ParseMilliseconds(std::string_view text) {
    const auto ms = WholeNumber(text);
    if (!ms || *ms > kMostMilliseconds) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*ms);
}

// Always two digits, high half first: 0x0A gives "0A", and 0x3C splits into 3 and 12, which gives
// "3C".
std::string HexText(std::uint8_t value) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

// Forms "name:line: message", for example "test.txt:12: expected show". Only the name goes through
// PrintableText here; the message is used as it was stored.
std::string Describe(std::string_view scriptName, const ScriptError& error) {
    return PrintableText(scriptName, kFileNameLimit) + ":" + std::to_string(error.line) + ": " +
           error.what;
}

}  // namespace kld::cli
