#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings_file/settings_file.h"
#include "cli/kldctl.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const std::unique_ptr<kld::ParallelPorts> ports = kld::SystemParallelPorts();
    return kld::cli::Run(arguments, std::cin, std::cout, std::cerr, ports.get(),
                         std::string(kld::kSettingsFileName));
}
