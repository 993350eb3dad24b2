#include "cli/options.h"

#include <charconv>
#include <utility>

#include "protocol/wire.h"

namespace kld::cli {
namespace {

Options Failure(std::string message) {
    Options options;
    options.action = Options::Action::Error;
    options.error = std::move(message);
    return options;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

Options ParseOptions(const std::vector<std::string_view>& arguments) {
    Options options;
    OptionReader reader(arguments);
    BenchOptionParser bench;
    while (reader.AtOption()) {
        const std::string_view name = reader.Name();
        if (name == "--help" || name == "-h") {
            options.action = Options::Action::Help;
            return options;
        }
        if (name == "--version") {
            options.action = Options::Action::Version;
            return options;
        }
        if (BenchOptionParser::Takes(name)) {
            if (auto refused = bench.Read(name, reader)) {
                return Failure(std::move(*refused));
            }
            continue;
        }
        if (name == "--slow" || name == "--fast") {
            if (reader.HasInlineValue()) {
                return Failure(std::string(name) + " takes no value");
            }
            if (auto repeated = reader.Repeated("--slow", "--fast")) {
                return Failure(std::move(*repeated));
            }
            options.paced = name == "--slow";
            continue;
        }
        const bool known = name == "--lpt" || name == "--drivers" || name == "--junit";
        if (!known) {
            return Failure("unknown option " + Quoted(name));
        }
        const std::optional<std::string_view> value = reader.Value();
        if (!value || value->empty()) {
            return Failure(std::string(name) + " needs a value");
        }
        if (auto repeated = reader.Repeated(name)) {
            return Failure(std::move(*repeated));
        }
        if (name == "--lpt") {
            if (*value != "1" && *value != "2") {
                return Failure("--lpt takes 1 (378h) or 2 (278h), not " + Quoted(*value));
            }
            options.portBase = *value == "1" ? wire::kLpt1Base : wire::kLpt2Base;
        } else if (name == "--drivers") {
            const auto count = Number(*value);
            if (!count || *count < 1 || *count > wire::kMaxDrivers) {
                return Failure("--drivers takes a number from 1 to " +
                               std::to_string(wire::kMaxDrivers) + ", not " + Quoted(*value));
            }
            options.drivers = *count;
        } else {
            options.junitPath = std::string(*value);
        }
    }
    if (auto refused = bench.Finish()) {
        return Failure(std::move(*refused));
    }
    options.bench = bench.Options();
    options.command = reader.Rest();
    if (options.command.empty()) {
        return Failure("no command given: write, read, stream or run");
    }
    return options;
}

std::string Usage() {
    return "Usage: kldctl [OPTIONS] write DRIVER REGISTER VALUE\n"
           "       kldctl [OPTIONS] read DRIVER REGISTER\n"
           "       kldctl [OPTIONS] stream SECONDS\n"
           "       kldctl [OPTIONS] probe           counts the drivers that answer on DOUT\n"
           "       kldctl [OPTIONS] identify        shows each driver's number on its digits\n"
           "       kldctl [OPTIONS] run SCRIPT      (SCRIPT - reads standard input)\n"
           "\n"
           "Writes and reads the registers of a chain of KLD5310/KLD5312 LED display drivers\n"
           "on a parallel port, or runs a script of such commands with expectations.\n"
           "\n"
           "  DRIVER    1 to the chain length (driver 1 is wired to the PC), or all (write)\n"
           "  REGISTER  noop, digit0 to digit7, decode, intensity, scan-limit, shutdown,\n"
           "            test, or an address as two hex digits (0x optional)\n"
           "  VALUE     two hex digits (0x optional)\n"
           "\n"
           "  --port auto|sim|lpt  the real port when there is one (auto, the default), the\n"
           "                       simulated chain (sim), or the real port only (lpt)\n"
           "  --port ADAPTER       one adapter instead of the LPT1/LPT2 port:\n" +
           std::string(AdapterHelp()) +
           "  --lpt 1|2            LPT1 (378h) or LPT2 (278h)\n"
           "  --drivers N          the chain length, 1 to " +
           std::to_string(wire::kMaxDrivers) +
           "\n"
           "  --slow, --fast       the paced interface (at most 500 bits per second), or not\n"
           "  --capture FILE       records every port access in FILE as a Value Change Dump\n"
           "  --capture-limit SIZE stops the capture at SIZE bytes (K, M, G: KiB, MiB, GiB;\n"
           "                       64M unless given)\n"
           "  --junit FILE         run: also writes a JUnit XML report to FILE\n"
           "  --help, --version    show this text or the version\n"
           "\n"
           "Without --lpt, --drivers, --slow or --fast the value comes from KLD5312.ini in the\n"
           "working folder when it is there (it is never written), else LPT1, one driver, fast.\n"
           "Exit status: 0 done, 1 an expectation failed (probe: no driver answered), 2 usage\n"
           "or script error (nothing sent), 3 the port, the capture or a report failed.\n"
           "See kldctl(1).\n";
}

std::string VersionText() { return std::string("kldctl ") + KLD_VERSION; }

}  // namespace kld::cli
