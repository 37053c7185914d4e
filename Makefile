# Front door: `make demo` runs the main job, `make test` builds everything and
# runs every test suite (plain build, then under AddressSanitizer and
# UndefinedBehaviorSanitizer).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
CTEST ?= ctest

.PHONY: all configure build build-sanitize demo test test-plain test-sanitize test-threads octave dist clean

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
	rm -rf build build-sanitize build-threads dist
