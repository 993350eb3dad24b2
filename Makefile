# Build, test and run the bench on Debian 12. Every target installs what is missing first.
BUILD_DIR    ?= build
JOBS         ?= 2
CMAKE_FLAGS  ?=
FUZZ_SECONDS ?= 60

SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
FUZZ_FLAGS     := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all

.PHONY: all deps configure build run test package bench sanitize fuzz windows clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

# Only the two programs: the tests are built by `make test`.
run: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target kld-testbench kldctl
	$(BUILD_DIR)/app/kld-testbench

# The Wine test runs the kldctl.exe that make windows builds.
test: build windows
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# A Debian package of the program: $(BUILD_DIR)/kld-testbench_<version>_<arch>.deb
package: build
	cd $(BUILD_DIR) && cpack

# Benchmarks in Release: the FTDI adapter's USB transfers per write, read-back (also with a
# capture) and chain check, then the ratios to a bare port store and of a kldctl script to
# the same writes made by the link; what recording a run costs in a SQLite file and in
# a PostgreSQL server that pg_virtualenv starts for the bench; of a Python loop through
# kldbench to that script; how long sigrok takes to decode a 64 MiB capture; and the
# program's start to its first window, and its memory then, against an empty Qt window.
bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKLD_BUILD_TESTS=OFF -DKLD_BUILD_BENCH=ON
	cmake --build build-bench -j$(JOBS) --target kld-bench kldctl kld-testbench \
	    kld-window-bench kld-bare-window
	pg_virtualenv build-bench/bench/kld-bench
	bench/sigrok-decode build-bench/cli/kldctl
	xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" build-bench/bench/kld-window-bench \
	    build-bench/app/kld-testbench build-bench/bench/kld-bare-window

# Every test, GUI tests included, under AddressSanitizer and UndefinedBehaviorSanitizer.
# Line tables (-g1) are all the sanitizers' reports need to name a file and a line.
sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	    -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build build-sanitize -j$(JOBS)
	cd build-sanitize && QT_QPA_PLATFORM=offscreen \
	    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j$(JOBS)

# libFuzzer targets, each run for FUZZ_SECONDS from its seed corpus in fuzz/corpus.
fuzz:
	scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DKLD_BUILD_TESTS=OFF -DKLD_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)"
	cmake --build build-fuzz -j$(JOBS) --target fuzz-targets
	scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# The libraries without Qt and kldctl.exe, cross-compiled for Windows with mingw-w64; the
# .exe carries its runtime and runs as it is. Each source is compiled on its own here, so
# that one which compiles only beside another of its batch in the other builds shows.
windows:
	scripts/install-deps windows
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DKLD_BUILD_GUI=OFF -DKLD_BUILD_TESTS=OFF -DKLD_WERROR=ON \
	    -DKLD_UNITY_BUILD=OFF
	cmake --build build-windows -j$(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-bench build-sanitize build-fuzz build-windows
