# Thin wrapper over CMake: `make run` shows the tool on the sample
# programs and tabulon-graph on the sample application, `make test`
# builds and runs every test.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test sanitize bench bench-graph clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The samples are copied so that the XRF file is written outside the
# source tree.
run: build
	rm -rf $(BUILD)/sample && mkdir -p $(BUILD)/sample
	cp examples/*.CBL $(BUILD)/sample/
	cd $(BUILD)/sample && ../tabulon 'ORD*.CBL' /T
	@echo
	@cat $(BUILD)/sample/ORD.XRF
	@echo
	$(BUILD)/tabulon-graph -I examples/bank/copy --format edges examples/bank

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DTABULON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Times the tool on a generated 200 MB corpus (its own Release tree,
# build-bench); BENCH_FLAGS="--smoke" for a run of a few seconds.
bench:
	bash bench/run_bench.sh $(BENCH_FLAGS)

# Times tabulon-graph on a generated tree of 5000 programs, 20 million
# lines (its own Release tree, build-bench-graph); BENCH_FLAGS="--smoke"
# for the short run that CI makes, "--growth" adds trees of up to 200000
# programs.
bench-graph:
	bash bench/run_bench_graph.sh $(BENCH_FLAGS)

clean:
	rm -rf build build-*
