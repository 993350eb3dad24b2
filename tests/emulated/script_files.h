#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kld::testing {

// The kldctl scripts that run on every port the tests reach: the simulated chain, the
// emulated devices, and kldctl.exe under Wine. Each is copied into the run's folder and
// named there without a folder, so messages that quote its name read the same everywhere.
inline const std::vector<std::string>& SharedScripts() {
    static const std::vector<std::string> names{"board-test.kld", "failed-expectation.kld",
                                                "display.kld", "script-error.kld"};
    return names;
}

// The scripts that report alike on every port without an operator, and the chain each is
// written for: display asks the operator away from the simulated chain, and a script error
// sends nothing.
inline const std::vector<std::string>& ChainScripts() {
    static const std::vector<std::string> names{"board-test.kld", "failed-expectation.kld"};
    return names;
}

inline int ScriptChainLength(const std::string& script) {
    return script == "board-test.kld" ? 3 : 2;
}

// "failed-expectation.kld" as a test's name: failed_expectation.
inline std::string TestName(std::string script) {
    script.erase(script.find('.'));
    for (char& c : script) {
        c = c == '-' ? '_' : c;
    }
    return script;
}

inline void CopyScript(const std::string& name, const std::filesystem::path& folder) {
    std::filesystem::copy_file(std::filesystem::path(KLD_SCRIPTS_DIR) / name, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace kld::testing
