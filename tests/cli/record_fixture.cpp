/*
 * Runs the record tests against either store, chosen by the test parameter. Store turns the
 * parameter into the --results text, which the in-process runs, the spawned program and the
 * read-back share, so they all meet in the same store. Sql goes round the project's own store code
 * through the database's command-line tool.
 */
#include "tests/cli/record_fixture.h"

#include <array>
#include <cstdio>
#include <memory>

namespace kld::testing {

void RecordTest::SetUp() {
    if (GetParam() == "postgresql") {
        // IF EXISTS lets the first case pass on a database without these tables.
        Sql("DROP TABLE IF EXISTS tests, runs, store_version");
    }
}

std::string RecordTest::Store() const {
    return GetParam() == "postgresql" ? "postgresql://" : InFolder("results.sqlite");
}

int RecordTest::Record(const std::vector<std::string>& options, const std::string& script) {
    std::vector<std::string> arguments = {"--port", "lpt", "--results", Store()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"run", "-"});
    return Kldctl(arguments, script);
}

int RecordTest::RecordOnFailingPort(int writes, const std::string& unit,
                                    const std::string& script) {
    failing.writesBeforeFailing = writes;
    const std::vector<std::string> arguments = {"--port", "lpt", "--results", Store(),
                                                "--unit", unit,  "run",       "-"};
    // The views point into arguments, which must outlive the call to Run.
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    std::istringstream in(script);
    out.str("");
    err.str("");
    return cli::Run(views, in, out, err, &failingPorts, SettingsFile(), environment);
}

std::vector<results::RunRecord> RecordTest::Runs(const results::RunFilter& filter) {
    return results::OpenStore(results::ChooseStore(Store()))->Runs(filter);
}

std::string RecordTest::Sql(const std::string& statement) {
    // The statement stands inside double quotes in a shell command, so it must not contain any
    // itself. The psql options leave bare values, such as "99\n".
    const std::string command =
        GetParam() == "postgresql"
            ? "psql -X -q -A -t -v ON_ERROR_STOP=1 -c \"" + statement + "\" 2>&1"
            : "sqlite3 '" + Store() + "' \"" + statement + "\" 2>&1";
    // Closes the pipe on return. If popen fails, the result is an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string printed;
    std::array<char, 256> block{};
    while (pipe && std::fgets(block.data(), block.size(), pipe.get()) != nullptr) {
        printed += block.data();
    }
    return printed;
}

std::vector<std::string> RecordTest::Program(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {KLDCTL_PATH, "--results", Store()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

}  // namespace kld::testing
