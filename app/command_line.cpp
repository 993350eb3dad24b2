#include "app/command_line.h"

#include "settings_file/settings_file.h"

#include <ostream>

namespace kld {
namespace {

constexpr int kStatusUsage = 2;

// "--name=value" or "--name value"; nothing when `argument` is not the option `name`.
std::optional<std::string_view> TakeValue(std::string_view name,
                                          const std::vector<std::string_view>& arguments,
                                          std::size_t& index, bool& missing) {
    const std::string_view argument = arguments[index];
    if (argument == name) {
        if (index + 1 >= arguments.size()) {
            missing = true;
            return std::string_view{};
        }
        return arguments[++index];
    }
    if (argument.size() > name.size() && argument.substr(0, name.size()) == name &&
        argument[name.size()] == '=') {
        return argument.substr(name.size() + 1);
    }
    return std::nullopt;
}

CommandLine Failure(std::string message) {
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = std::move(message);
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    CommandLine result;
    bool portGiven = false;
    bool captureGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        }
        if (argument == "--version") {
            result.action = CommandLine::Action::Version;
            return result;
        }
        bool missing = false;
        if (const auto port = TakeValue("--port", arguments, i, missing)) {
            if (missing) {
                return Failure("--port needs a value: auto, sim, lpt or an adapter");
            }
            if (portGiven) {
                return Failure("--port is given more than once");
            }
            portGiven = true;
            try {
                const PortRequest request = ParsePortRequest(*port);
                result.port = request.choice;
                result.adapter = request.adapter;
            } catch (const std::invalid_argument& error) {
                return Failure(error.what());
            }
            continue;
        }
        if (const auto path = TakeValue("--capture", arguments, i, missing)) {
            if (missing || path->empty()) {
                return Failure("--capture needs the name of the file to write");
            }
            if (captureGiven) {
                return Failure("--capture is given more than once");
            }
            captureGiven = true;
            result.capturePath = std::string(*path);
            // The save at Exit would replace the capture, and the capture the settings.
            if (IsSameFile(result.capturePath, std::string(kSettingsFileName))) {
                return Failure("--capture names the settings file " +
                               std::string(kSettingsFileName) + "; choose another file");
            }
            continue;
        }
        if (const auto limit = TakeValue("--capture-limit", arguments, i, missing)) {
            const auto bytes = missing ? std::nullopt : ParseCaptureLimit(*limit);
            if (!bytes) {
                return Failure("--capture-limit needs " + std::string(kCaptureLimitForm) +
                               (missing ? "" : ", not \"" + std::string(*limit) + "\""));
            }
            result.captureLimit = *bytes;
            continue;
        }
        if (argument.starts_with("-")) {
            return Failure("unknown option \"" + std::string(argument) + "\"");
        }
        return Failure("unexpected argument \"" + std::string(argument) + "\"");
    }
    return result;
}

std::string Usage() {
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
            err << "kld-testbench: " << commandLine.error << "\n\n" << Usage();
            return kStatusUsage;
    }
    return kStatusUsage;
}

}  // namespace kld
