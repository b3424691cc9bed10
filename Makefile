# Thin wrapper over CMake: `make run` builds the tools alone (no tests,
# no GoogleTest) and shows tabulon on the sample programs and
# tabulon-graph on the sample application; `make test` builds and runs
# every test.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# The tree `make run` builds: its own, configured without the tests, so
# that it needs nothing but a compiler and CMake.
RUN_BUILD ?= $(BUILD)-run

.PHONY: all build run test sanitize bench bench-graph bench-lsp clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The samples are copied so that the XRF file is written outside the
# source tree.
run:
	cmake -S . -B $(RUN_BUILD) -DTABULON_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(RUN_BUILD) -j $(JOBS)
	rm -rf $(RUN_BUILD)/sample && mkdir -p $(RUN_BUILD)/sample
	cp examples/*.CBL $(RUN_BUILD)/sample/
	cd $(RUN_BUILD)/sample && ../tabulon 'ORD*.CBL' /T
	@echo
	@cat $(RUN_BUILD)/sample/ORD.XRF
	@echo
	$(RUN_BUILD)/tabulon-graph -I examples/bank/copy --format edges examples/bank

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

# Times tabulon-lsp on the same tree against tabulon-graph -q (start,
# edits, a copybook edit, incoming calls of 1000 callers, memory);
# BENCH_FLAGS="--smoke" for a short run.
bench-lsp:
	bash bench/run_bench_lsp.sh $(BENCH_FLAGS)

clean:
	rm -rf build build-*
