/*
 * Turns the program's arguments into a CommandLine and answers those that need no window.
 * ParseCommandLine stops at the first problem and hands it on as an Error action rather than
 * printing it. AnswerWithoutStarting does the printing and picks the exit status, and returns
 * nullopt only for Run, which is the caller's sign to go on and start the bench.
 */
#include "app/command_line.h"

#include <ostream>

#include "text_util/printable_text.h"

namespace kld {
namespace {

// Kept apart from the 1 that a missing display, a failed start or an incomplete capture ends with,
// so a script can tell a bad command line from a bench that failed.
constexpr int kStatusUsage = 2;

// The bench options stay at their defaults: whatever was read before the problem is dropped.
CommandLine Failure(std::string message) {
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = std::move(message);
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    CommandLine result;
    OptionReader reader(arguments);
    BenchOptionParser bench;
    while (reader.AtOption()) {
        const std::string_view name = reader.Name();
        // Ends the parsing at once, so later arguments are not looked at and Finish is not asked.
        // The order decides: "--help --bogus" prints the help, "--bogus --help" reports the
        // unknown option.
        if (name == "--help" || name == "-h" || name == "--version") {
            result.action =
                name == "--version" ? CommandLine::Action::Version : CommandLine::Action::Help;
            result.bench = bench.Options();
            return result;
        }
        if (!BenchOptionParser::Takes(name)) {
            return Failure("unknown option " + QuotedText(name));
        }
        if (auto refused = bench.Read(name, reader)) {
            return Failure(std::move(*refused));
        }
    }
    // The reader stops at the first argument that is not an option. The program takes no plain
    // arguments, so one left over is an error, and only the first is named.
    if (const std::vector<std::string_view> rest = reader.Rest(); !rest.empty()) {
        return Failure("unexpected argument " + QuotedText(rest.front()));
    }
    // Asked only after the last option has been read, and before the options are copied into the
    // result.
    if (auto refused = bench.Finish()) {
        return Failure(std::move(*refused));
    }
    result.bench = bench.Options();
    return result;
}

std::string Usage() {
    // The text of AdapterHelp() goes in as it is, so it has to bring its own indent and its
    // closing line break.
    return "Usage: kld-testbench [--port auto|sim|lpt|ADAPTER] [--capture FILE]\n"
           "                     [--capture-limit SIZE]\n"
           "\n"
           "Drives a chain of KLD5310/KLD5312 LED display drivers from a parallel port or an\n"
           "adapter.\n"
           "\n"
           "  --port auto     the selected parallel port (LPT1 or LPT2) when the system has\n"
           "                  it and it can be opened, otherwise the simulated chain (the\n"
           "                  default)\n"
           "  --port sim      the simulated chain, shown in its own window\n"
           "  --port lpt      the selected parallel port only; one that cannot be opened is\n"
           "                  reported and another can be selected\n"
           "  --port ADAPTER  one adapter for the whole run:\n" +
           std::string(AdapterHelp()) +
           "  --capture FILE  records every port write and status read in FILE as a Value\n"
           "                  Change Dump (for PulseView, GTKWave or sigrok-cli)\n"
           "  --capture-limit SIZE\n"
           "                  stops the capture when FILE would grow beyond SIZE bytes\n"
           "                  (K, M or G for KiB, MiB, GiB; 64M unless given)\n"
           "  --help          shows this text\n"
           "  --version       shows the program's version\n";
}

std::string VersionText() { return std::string("kld-testbench ") + KLD_VERSION; }

std::optional<int> AnswerWithoutStarting(const CommandLine& commandLine, std::ostream& out,
                                         std::ostream& err) {
    switch (commandLine.action) {
        case CommandLine::Action::Run:
            return std::nullopt;
        case CommandLine::Action::Help:
            out << Usage();
            return 0;
        case CommandLine::Action::Version:
            out << VersionText() << '\n';
            return 0;
        case CommandLine::Action::Error:
            // The port library's messages quote the port text as it was given.
            err << "kld-testbench: " << ControlsEscaped(commandLine.error) << "\n\n" << Usage();
            return kStatusUsage;
    }
    // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
    // when a new action is not handled above.
    return kStatusUsage;
}

}  // namespace kld
