// What recording a run costs: a kldctl script of 1,000 expectations on a 16-driver
// simulated chain, run in turn with --results none and into each store. Each run is kldctl
// as a station starts it, from its start to its exit, since opening a store and putting the
// run on record are part of what the station waits for. Printed as "results store overhead:
// N.NN (SQLite)", the ratio of the fastest recorded run to the fastest unrecorded one.

#include "bench/results_bench.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/spawn.h"

namespace kld {
namespace {

constexpr int kExpectations = 1'000;
constexpr int kRounds = 15;

std::string Script() {
    std::string text;
    for (int i = 0; i < kExpectations; ++i) {
        text += "read " + std::to_string(i % 16 + 1) + " digit" + std::to_string(i % 8) +
                " == 00   # digit " + std::to_string(i) + "\n";
    }
    return text;
}

// One run of kldctl, or a negative time when it did not pass. What it reports goes to
// /dev/null; why it failed, to the bench's standard error.
double Seconds(const std::string& results, const std::filesystem::path& script) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        Spawn({KLD_KLDCTL_PATH, "--no-settings", "--port", "sim", "--drivers", "16", "--fast",
               "--results", results, "--unit", "BENCH-1", "run", script.string()},
              actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
        std::fprintf(stderr, "results bench: %s cannot be started\n", KLD_KLDCTL_PATH);
        return -1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

}  // namespace

void PrintResultsOverhead() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kld-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path script = folder / "expectations.kld";
    std::ofstream(script) << Script();
    const std::filesystem::path file = folder / "results.sqlite";
    std::filesystem::remove(file);
    struct Store {
        const char* name;
        std::string results;
    };
    std::vector<Store> stores = {{"SQLite", file.string()}};
    if (std::getenv("PGHOST") != nullptr || std::getenv("PGDATABASE") != nullptr) {
        stores.push_back({"PostgreSQL", "postgresql://"});
    } else {
        std::printf(
            "results store overhead: - (PostgreSQL): no server named by PGHOST; "
            "make bench runs under pg_virtualenv\n");
    }
    for (const Store& store : stores) {
        double bare = 1e9;
        double recorded = 1e9;
        bool failed = false;
        for (int round = 0; round < kRounds && !failed; ++round) {
            const double without = Seconds("none", script);
            const double with = Seconds(store.results, script);
            failed = without < 0 || with < 0;
            bare = std::min(bare, without);
            recorded = std::min(recorded, with);
        }
        if (failed) {
            std::printf("results store overhead: - (%s): a run failed\n", store.name);
        } else {
            std::printf("results store overhead: %.2f (%s)\n", recorded / bare, store.name);
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace kld
