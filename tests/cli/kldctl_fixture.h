#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "cli/kldctl.h"
#include "ports/sim_port.h"
#include "tests/support/fake_parallel_ports.h"
#include "tests/support/recording_port.h"

namespace kld::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// TAP with the counts and times of stream lines, which vary from run to run, as "FRAMES".
inline std::string StableTap(const std::string& tap) {
    static const std::regex kStream(R"(: \d+ frames? in \d+\.\d+ s)");
    return std::regex_replace(tap, kStream, ": FRAMES");
}

// A JUnit report with every time, the time stamp and the stream lines' counts as "T".
inline std::string StableJUnit(const std::string& xml) {
    static const std::regex kTimes(R"#((time|timestamp)="[^"]*")#");
    return StableTap(std::regex_replace(xml, kTimes, "$1=\"T\""));
}

// A command (after "--port lpt") and the script on standard input that kldctl refuses, and a
// piece of what it says.
struct RefusalCase {
    std::vector<std::string> arguments;
    std::string script;
    std::string says;
};

// The test names a TAP report gives, with their directives, in order.
inline std::vector<std::string> TapNames(const std::string& tap) {
    static const std::regex kTest(R"((?:not )?ok \d+ - ([^\n]*))");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(tap.begin(), tap.end(), kTest);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// kldctl run in-process in a folder of its own, with a "real" port that is a simulated
// chain behind a recorder, so every frame and every answer can be looked at.
class KldctlTest : public ::testing::Test {
protected:
    KldctlTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 (std::string("kldctl-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~KldctlTest() override { std::filesystem::remove_all(folder); }

    int Kldctl(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::istringstream in(input);
        out.str("");
        err.str("");
        return cli::Run(views, in, out, err, &ports, SettingsFile(), environment);
    }

    // Each is refused with status 2 before a frame is sent.
    void ExpectRefusedBeforeAFrame(const std::vector<RefusalCase>& cases) {
        for (const RefusalCase& c : cases) {
            SCOPED_TRACE(c.script + c.arguments.front());
            std::vector<std::string> arguments = {"--port", "lpt"};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            EXPECT_EQ(Kldctl(arguments, c.script), cli::kStatusUsage);
            EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        }
        EXPECT_TRUE(port.Events().empty());
    }

    std::filesystem::path SettingsFile() const { return folder / "KLD5312.ini"; }
    std::string InFolder(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    sim::DriverChain chain{1};
    sim::SimulatedPort wired{chain};
    RecordingPort port{wired};
    FakePorts ports{port};
    std::ostringstream out;
    std::ostringstream err;
    cli::RunEnvironment environment;
};

}  // namespace kld::testing
