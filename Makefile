# Front door: `make demo` runs the main job, `make test` builds everything and
# runs every test suite (plain build, then under AddressSanitizer and
# UndefinedBehaviorSanitizer).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest

FUZZ_SECONDS ?= 60

.PHONY: all configure build build-sanitize demo test test-plain test-sanitize test-threads build-fuzz fuzz octave dist clean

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

# Every entry point called from several threads at once, under ThreadSanitizer.
test-threads:
	$(CMAKE) -S . -B build-threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAPHMATCH_THREAD_SANITIZE=ON -DGRAPHMATCH_BENCHMARKS=OFF -DGRAPHMATCH_OCTAVE=OFF -DGRAPHMATCH_MATLAB=OFF
	$(CMAKE) --build build-threads -j $(JOBS) --target thread_safety_test
	cd build-threads && TSAN_OPTIONS=halt_on_error=1 $(CTEST) --output-on-failure -R '^ThreadSafety\.'

test: test-plain test-sanitize test-threads

# libFuzzer targets, one per MEX file, with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang); each runs for FUZZ_SECONDS.
build-fuzz:
	$(CMAKE) -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAPHMATCH_FUZZ=ON -DGRAPHMATCH_TESTS=OFF -DGRAPHMATCH_BENCHMARKS=OFF -DGRAPHMATCH_OCTAVE=OFF -DGRAPHMATCH_MATLAB=OFF
	$(CMAKE) --build build-fuzz -j $(JOBS) --target fuzz_dravel fuzz_sunmere fuzz_tolbin fuzz_ostrane

fuzz: build-fuzz
	bash tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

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

clean:
	rm -rf build build-sanitize build-threads build-fuzz dist
