// What recording a run costs: a kldctl script of 1,000 expectations on a 16-driver
// simulated chain, run in turn with --results none and into each store, in-process through
// kldctl's entry point. Printed as "results store overhead: N.NN (SQLite)", the ratio of
// the fastest recorded run to the fastest unrecorded one.

#include "bench/results_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/kldctl.h"
#include "ports/port_router.h"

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

// One run's time, or a negative one when kldctl did not pass it.
double Seconds(const std::string& results, const std::string& script, ParallelPorts* ports) {
    const std::vector<std::string_view> arguments = {"--port",  "sim",       "--drivers", "16",
                                                     "--fast",  "--results", results,     "--unit",
                                                     "BENCH-1", "run",       "-"};
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream err;
    const auto start = std::chrono::steady_clock::now();
    const int status = cli::Run(arguments, in, out, err, ports, "KLD5312.ini");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status != cli::kStatusDone) {
        std::fprintf(stderr, "results bench: %s", err.str().c_str());
        return -1;
    }
    return took.count();
}

}  // namespace

void PrintResultsOverhead() {
    const std::string script = Script();
    const std::unique_ptr<ParallelPorts> ports = SystemParallelPorts();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "kld-bench-results.sqlite";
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
        for (int round = 0; round < kRounds; ++round) {
            const double without = Seconds("none", script, ports.get());
            const double with = Seconds(store.results, script, ports.get());
            if (without < 0 || with < 0) {
                std::printf("results store overhead: - (%s): a run failed\n", store.name);
                return;
            }
            bare = std::min(bare, without);
            recorded = std::min(recorded, with);
        }
        std::printf("results store overhead: %.2f (%s)\n", recorded / bare, store.name);
    }
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
}

}  // namespace kld
