# Build, test and run the bench on Debian 12. Every target installs what is missing first.
BUILD_DIR   ?= build
BENCH_DIR   ?= build-bench
JOBS        ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	$(BUILD_DIR)/app/kld-testbench

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DKLD_BUILD_GUI=OFF \
	    -DKLD_BUILD_TESTS=OFF -DKLD_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j$(JOBS) --target kld-bench
	$(BENCH_DIR)/bench/kld-bench

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
