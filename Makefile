# Front door: `make build` builds what a user runs (the program, the MEX
# files, the Octave MEX files and the Python wheel), `make demo` runs the main
# job, `make test` builds the tests too and runs every test suite (plain
# build, then under AddressSanitizer and UndefinedBehaviorSanitizer, with
# AVX2 and FMA instructions allowed, and the thread test under
# ThreadSanitizer). Each first installs the Debian packages it needs when one
# is missing, and says which.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest
FUZZ_SECONDS ?= 60

.PHONY: all configure build program build-tests build-sanitize demo test test-plain test-sanitize test-fma \
        test-threads build-fuzz fuzz octave windows dist clean bench bench-pipeline configure-bench \
        dependencies-build dependencies-demo dependencies-test dependencies-bench

all: build

# Each build folder is named once, by its configure preset (CMakePresets.json).
# Under `make test` the builds share make's job slots (JOBS in all); a build
# made alone takes JOBS of its own.
BUILD_JOBS = $(if $(findstring jobserver,$(MAKEFLAGS)),,-j $(JOBS))

configure:
	$(CMAKE) --preset release

# The program, the MEX files and the Octave MEX files (build/), then the
# Python wheel; not the tests.
build: dependencies-build
	$(CMAKE) --preset release
	+$(CMAKE) --build build $(BUILD_JOBS)
	+$(MAKE) --no-print-directory python

# The graphmatch program alone (build/graphmatch), without the tests.
program: configure
	+$(CMAKE) --build build $(BUILD_JOBS) --target graphmatch

# Each suite's ctest output is also kept in its build folder, so that `make
# test` can end with one line for all of them.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

# Every program of the plain suite, with what it tests.
build-tests: configure
	+$(CMAKE) --build build $(BUILD_JOBS) --target tests

# A test that fails is run once more: one that then passes is named by the
# summary at the end, so that an intermittent failure stays in view.
RETRY = --repeat until-pass:2

test-plain: build-tests
	cd build && $(CTEST) --output-on-failure $(RETRY) -j $(JOBS) | tee ctest-summary.log

build-sanitize:
	$(CMAKE) --preset sanitize
	+$(CMAKE) --build build-sanitize $(BUILD_JOBS) --target tests

test-sanitize: build-sanitize
	cd build-sanitize && $(CTEST) --output-on-failure $(RETRY) -j $(JOBS) | tee ctest-summary.log

# The four suites side by side, each one's output shown whole when it ends
# (and kept in build/make-test.log); every suite runs to its end even when
# another fails, and the summary then repeats what failed: each failing
# test's output, or the end of a build that failed.
SUITES = build build-sanitize build-fma build-threads
test: dependencies-test
	@for dir in $(SUITES); do rm -f $$dir/ctest-summary.log; done; mkdir -p build
	@$(MAKE) --no-print-directory -k -j $(JOBS) --output-sync=target test-plain test-sanitize test-fma test-threads \
		2>&1 | tee build/make-test.log; made=$$?; \
	bash tools/test-summary.sh build/make-test.log $(SUITES) && exit $$made

dependencies-build:
	@bash tools/install-dependencies.sh --missing build

dependencies-demo:
	@bash tools/install-dependencies.sh --missing demo

dependencies-test:
	@bash tools/install-dependencies.sh --missing test

dependencies-bench:
	@bash tools/install-dependencies.sh --missing bench

# Every entry point called from several threads at once, and the threads
# inside one match, under ThreadSanitizer.
test-threads:
	$(CMAKE) --preset threads
	+$(CMAKE) --build build-threads $(BUILD_JOBS) --target thread_safety_test parallel_test
	cd build-threads && TSAN_OPTIONS=halt_on_error=1 $(CTEST) --output-on-failure -j $(JOBS) \
		-R '^(ThreadSafety|ForEachBlock|Paths/SameResultWhateverTheThreads)\.' | tee ctest-summary.log

# The MEX functions of the manifest, and a libFuzzer target for each.
MEX_FUNCTIONS := $(shell bash tools/manifest.sh functions)
FUZZ_TARGETS := $(addprefix fuzz_,$(MEX_FUNCTIONS))

# libFuzzer targets, one per MEX file, with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang); each runs for FUZZ_SECONDS.
build-fuzz:
	$(CMAKE) --preset fuzz
	+$(CMAKE) --build build-fuzz $(BUILD_JOBS) --target $(FUZZ_TARGETS)

fuzz: build-fuzz
	bash tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# The same tests built with AVX2 and FMA instructions allowed: the flags keep
# every product rounded (-ffp-contract=off), and the exact reference results
# show that no wide path fuses one. Skipped on a CPU without AVX2 and FMA.
test-fma:
	+@if grep -qw avx2 /proc/cpuinfo 2>/dev/null && grep -qw fma /proc/cpuinfo 2>/dev/null; then \
		$(CMAKE) --preset fma && \
		$(CMAKE) --build build-fma $(BUILD_JOBS) --target tests && \
		cd build-fma && $(CTEST) --output-on-failure -j $(JOBS) \
			-E '^(windows_|replay_32bit|python|memcheck_|install_|octave)' $(RETRY) | tee ctest-summary.log; \
	else mkdir -p build-fma && echo "skipped: this CPU lacks AVX2 or FMA" | tee build-fma/ctest-summary.log; fi

# The main job: a synthetic matching experiment, printed as a table.
# The build's output goes to build/demo-build.log, shown only if it fails.
demo: dependencies-demo
	@mkdir -p build
	@{ $(CMAKE) --preset release && \
	   $(CMAKE) --build build -j $(JOBS) --target graphmatch; } > build/demo-build.log 2>&1 || \
	 { cat build/demo-build.log; echo "make demo: the build failed (its log: build/demo-build.log)" >&2; exit 1; }
	@./build/graphmatch experiment

# The Octave MEX files, with their help texts, in build/octave/.
octave: configure
	+$(CMAKE) --build build $(BUILD_JOBS) --target octave_mex

# The Windows MEX files (.mexw64 and .mexw32), with their help texts, in build/windows/.
windows:
	bash tools/make-windows-toolbox.sh build/windows

# The Octave package, dist/graphmatch-VERSION.tar.gz, for `pkg install`, and
# the Windows toolbox, dist/graphmatch-VERSION-windows.zip.
dist:
	bash tools/make-octave-package.sh dist
	bash tools/make-windows-toolbox.sh build/windows --zip dist

# The Python module as a wheel, build/graphmatch-VERSION-TAGS.whl, compiled
# with the manifest's flags by Debian's Python with its own pip, setuptools,
# wheel and pybind11 (no network needed). It installs with pip into any
# virtual environment of that Python's version that has numpy. With VENV=DIR
# it is also installed into DIR, made first if absent as a virtual
# environment that sees Debian's numpy (and distributed, for the Dask sweeps).
PYTHON ?= /usr/bin/python3
VENV ?=
.PHONY: python
python:
	PYTHON=$(PYTHON) GRAPHMATCH_BUILD_JOBS=$(JOBS) bash python/build-wheel.sh build build/python-module
	@if [ -n "$(VENV)" ]; then \
		{ [ -x "$(VENV)/bin/pip" ] || $(PYTHON) -m venv --system-site-packages "$(VENV)"; } && \
		"$(VENV)/bin/pip" install --quiet --no-index --no-deps --force-reinstall build/graphmatch-*.whl && \
		echo "graphmatch installed into $(VENV); activate it with: . $(VENV)/bin/activate"; \
	fi

# Each core against a plain transcription of its loops and against its floor,
# side by side in one run (BENCH_ARGS=--quick for the small sizes only).
# PREVIOUS=<source tree> also times the cores of that tree. Then the Octave
# MEX files against the transcriptions built as MEX files, in one Octave run,
# and the pipeline (bench-pipeline).
bench: configure-bench
	$(CMAKE) --build build-bench -j $(JOBS) --target core_ratios graphmatch
	./build-bench/bench/core_ratios $(BENCH_ARGS)
	bash bench/cores/octave_bench.sh build-bench/octave $(BENCH_ARGS)
	$(PIPELINE_BENCH)
	$(SMALL_BENCH)

# `graphmatch match` end to end on generated problems of 100 to 100,000 points,
# on the CPUs BENCH_CPUS (default all; one CPU number for a single-CPU run),
# the new program with every thread and with one:
# time, peak memory and accuracy of this tree's program against those of
# PREVIOUS=<source tree>, or else of the commit BASELINE (default HEAD) built
# in a temporary folder.
BASELINE ?= HEAD
BENCH_CPUS ?= all
PIPELINE_BENCH = $(PYTHON) bench/pipeline/pipeline_bench.py --new build-bench/graphmatch --previous "$(PREVIOUS)" \
	--previous-build build-bench/pipeline-previous --baseline "$(BASELINE)" --cmake "$(CMAKE)" --jobs $(JOBS) \
	--cpus "$(BENCH_CPUS)" $(BENCH_ARGS)
# The small problems with one and with every thread, beside the previous
# build that the pipeline bench made, and beside astroalign.
SMALL_BENCH = $(PYTHON) bench/pipeline/small_problems.py --new build-bench/graphmatch \
	$$([ -x build-bench/pipeline-previous/graphmatch ] && echo --previous build-bench/pipeline-previous/graphmatch)
bench-pipeline: configure-bench
	$(CMAKE) --build build-bench -j $(JOBS) --target graphmatch
	$(PIPELINE_BENCH)
	$(SMALL_BENCH)

configure-bench: dependencies-bench
	$(CMAKE) --preset bench -DGRAPHMATCH_PREVIOUS_SOURCE="$(PREVIOUS)"

clean:
	rm -rf build build-sanitize build-threads build-fuzz build-fma build-bench dist
