// The writes of kldctl's script made by a Python loop through kldbench, in an interpreter
// of its own (not its start), against kldctl running the script. Printed in the closing
// lines as "python/kldctl".

#include <benchmark/benchmark.h>
#include <pybind11/embed.h>

#include <string>

#include "bench/port_writes.h"
#include "bench/script_writes.h"

namespace py = pybind11;

namespace kld {
namespace {

// One interpreter for every run, started at the first.
py::scoped_interpreter& Interpreter() {
    static py::scoped_interpreter interpreter;
    return interpreter;
}

void BM_PythonLoopWrites(benchmark::State& state) {
    Interpreter();
    py::dict scope;
    scope["module_path"] = KLD_PYTHON_PATH;
    scope["drivers"] = kDrivers;
    scope["count"] = kScriptWrites;
    try {
        py::exec(R"(
import sys
sys.path.insert(0, module_path)
import kldbench

bench = kldbench.Bench(port="sim", drivers=drivers)
writes = [(i % drivers + 1, f"digit{i % 8}", i * 37 % 256) for i in range(count)]

def run():
    for driver, register, value in writes:
        bench.write(driver, register, value)
)",
                 scope);
    } catch (const py::error_already_set& error) {
        state.SkipWithError(("kldbench did not open: " + std::string(error.what())).c_str());
        return;
    }
    const py::object run = scope["run"];
    for (auto _ : state) {
        run();
    }
    scope["bench"].attr("close")();
    SetWriteCounter(state, kPortWritesPerScript);
}

BENCHMARK(BM_PythonLoopWrites)->Repetitions(kRepetitions)->MinTime(kSecondsPerRepetition);

}  // namespace
}  // namespace kld
