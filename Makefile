# Front door: `make demo` runs the main job, `make test` builds everything and
# runs every test suite (plain build, then under AddressSanitizer and
# UndefinedBehaviorSanitizer, then with AVX2 and FMA instructions allowed).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest

.PHONY: all configure build build-sanitize demo test test-plain test-sanitize test-fma octave dist clean bench

all: build

configure:
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release

build: configure
	$(CMAKE) --build build -j $(JOBS)

test-plain: build
	cd build && $(CTEST) --output-on-failure -j $(JOBS)

build-sanitize:
	$(CMAKE) -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DGRAPHMATCH_SANITIZE=ON -DGRAPHMATCH_BENCHMARKS=OFF -DGRAPHMATCH_OCTAVE=OFF
	$(CMAKE) --build build-sanitize -j $(JOBS)

test-sanitize: build-sanitize
	cd build-sanitize && $(CTEST) --output-on-failure -j $(JOBS)

# The same tests built with AVX2 and FMA instructions allowed: the flags keep
# every product rounded (-ffp-contract=off), and the exact reference results
# show that no wide path fuses one. Skipped on a CPU without AVX2 and FMA.
test-fma:
	@if grep -qw avx2 /proc/cpuinfo 2>/dev/null && grep -qw fma /proc/cpuinfo 2>/dev/null; then \
		$(CMAKE) -S . -B build-fma -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-mavx2 -mfma" \
			-DGRAPHMATCH_BENCHMARKS=OFF -DGRAPHMATCH_OCTAVE=OFF -DGRAPHMATCH_MATLAB=OFF && \
		$(CMAKE) --build build-fma -j $(JOBS) && \
		cd build-fma && $(CTEST) --output-on-failure -j $(JOBS); \
	else echo "test-fma: this CPU lacks AVX2 or FMA, skipped"; fi

test: test-plain test-sanitize test-fma

# The main job: a synthetic matching experiment, printed as a table.
demo: configure
	$(CMAKE) --build build -j $(JOBS) --target graphmatch
	./build/graphmatch experiment

# The Octave MEX files, with their help texts, in build/octave/.
octave: build
	$(CMAKE) --build build --target octave_mex

# The Octave package, dist/graphmatch-VERSION.tar.gz, for `pkg install`.
dist:
	bash tools/make-octave-package.sh dist

# Each core against a plain transcription of its loops and against its floor,
# side by side in one run (BENCH_ARGS=--quick for the small sizes only).
# PREVIOUS=<source tree> also times the cores of that tree.
bench:
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DGRAPHMATCH_TESTS=OFF -DGRAPHMATCH_OCTAVE=OFF \
		-DGRAPHMATCH_MATLAB=OFF -DGRAPHMATCH_PREVIOUS_SOURCE="$(PREVIOUS)"
	$(CMAKE) --build build-bench -j $(JOBS) --target core_ratios
	./build-bench/bench/core_ratios $(BENCH_ARGS)

clean:
	rm -rf build build-sanitize build-fma build-bench dist
