#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/kldctl.h"
#include "settings_file/settings_file.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return kld::cli::Run(arguments, std::cin, std::cout, std::cerr,
                         std::string(kld::kSettingsFileName));
}
