/*
 * Starts a kldctl run: gathers what the system offers into a RunEnvironment, passes it to Run with
 * the arguments and streams, and returns Run's status.
 */
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/kldctl.h"
#include "cli/system.h"
#include "settings_file/settings_file.h"

int main(int argc, char* argv[]) {
    // Declared ahead of the environment, whose stopReason holds a reference to it, so it is still
    // alive whenever Run asks.
    kld::cli::StopRequests stops;
    kld::cli::StandardOutput output;
    std::ostream out(&output);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    kld::cli::RunEnvironment environment;
    environment.terminal = kld::cli::StandardErrorIsTerminal();
    environment.stopReason = [&stops] { return stops.Reason(); };
    environment.hostname = kld::cli::HostName();
    environment.standardInput = kld::cli::StandardInputPath();
    environment.inputFailure = [] { return kld::cli::StandardInputFailure(); };
    environment.openTerminal = kld::cli::OpenControllingTerminal;
    environment.defaultResults = kld::cli::DefaultResultsFile();
    return kld::cli::Run(arguments, std::cin, out, std::cerr,
                         std::string(kld::kSettingsFileName), environment);
}
