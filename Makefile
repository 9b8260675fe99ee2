# Builds: build/ (Release, portable; tests and CI), build-san/ (Debug: ASSERT
# checks live, -O1, AddressSanitizer + UndefinedBehaviorSanitizer) and
# build-pgo/ (the program users run: tuned for this processor and optimised
# with a profile of the search benchmark).
# `make test` builds build/ and build-san/ side by side and runs both suites
# side by side (they judge no clock; the Release half ends with the bench
# signature, a node count), then the Release games that judge the clocks
# (label `games`) alone, so that no clock is judged on a machine the suite
# itself loads. `test-release` and `test-sanitize` do the same for one build.
# JOBS is each half's parallelism, so `make test` runs up to twice JOBS
# processes; on a shared machine give a smaller one (`make test JOBS=3`).
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CTEST_PARALLEL = ctest --output-on-failure -LE '^games$$' -j $(JOBS) --test-dir
CTEST_GAMES = ctest --output-on-failure -L '^games$$' -j 1 --test-dir
# Ninja starts each object as soon as its own inputs are there (make waits
# for whole libraries first); every build directory uses it when it is
# installed, but it is chosen only for a directory not yet configured, since
# a directory keeps the generator it was made with.
generator = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(shell command -v ninja 2>/dev/null),-G Ninja))
PREFIX ?= /usr/local

FUZZ_SECONDS ?= 60
FUZZ_TARGETS = fen move commands config pgn book table tbindex

.PHONY: all help build build-sanitize build-clang build-windows test-wine check-format profile-build FORCE run install test \
    test-release test-sanitize suite-release suite-sanitize test-gui bench clean fuzz fuzz-build \
    fuzz-campaign test-valgrind structure check-structure dist test-runners

all: build

# One line a target; docs/testing.md has what each needs and how long it takes.
help:
	@echo 'make run            build the fastest program (build-pgo/) and start it'
	@echo 'make test           format check, Release and sanitized suites, bench signature, clock-judged games'
	@echo 'make build          Release build in build/ (tests, benchmarks, tools)'
	@echo 'make profile-build  build-pgo/: tuned for this processor, profile-optimised'
	@echo 'make install        install the build-pgo/ program as PREFIX/bin/quarvel'
	@echo 'make test-release   the Release half of make test'
	@echo 'make test-sanitize  the AddressSanitizer/UBSan half of make test (build-san/)'
	@echo 'make build-sanitize build-san/ only: Debug, AddressSanitizer and UBSan'
	@echo 'make check-format   clang-format --dry-run -Werror on every C++ file'
	@echo 'make structure      globals, their writers, resets, system headers, circles, layers'
	@echo 'make check-structure the same, failing on a circle, a layer crossed or a figure over its limit'
	@echo 'make build-clang    every target with clang, warnings as errors (build-clang/)'
	@echo 'make build-windows  quarvel.exe, bench.exe, perft.exe cross-built with mingw-w64 (build-win/)'
	@echo 'make test-wine      the Windows programs under wine: bench, perft, dialogues, a book'
	@echo 'make bench          benchmarks: perft, evaluation, book, tables, clock, Bench signature, WAC'
	@echo 'make test-gui       games in xboard under Xvfb and through pychess (not in make test)'
	@echo 'make test-valgrind  the Release engine under valgrind memcheck'
	@echo 'make fuzz-build     build-fuzz/ only: the libFuzzer targets (clang)'
	@echo 'make fuzz           every libFuzzer target FUZZ_SECONDS (60) from the seeds'
	@echo 'make fuzz-campaign  each fuzz target an hour or ten million inputs, corpus kept'
	@echo 'make dist           the archives to download, the .deb and SHA256SUMS, in dist/'
	@echo 'make test-runners   the engine in the fastchess runner: compliance and a bullet match'
	@echo 'make clean          remove every build directory'
	@echo 'Variables: JOBS=N (parallel jobs; make test runs up to twice that), PREFIX, PGO_ARCH'

build:
	cmake -S . -B build $(call generator,build) -DCMAKE_BUILD_TYPE=Release -DQUARVEL_TESTS=ON
	cmake --build build -j $(JOBS)

# One directory for both steps: the compiler finds each object's profile by
# the object's path. Flags change between the steps, so everything rebuilds.
PGO_DIR := $(CURDIR)/build-pgo
# The processor to tune for; -mpopcnt alone keeps the build runnable on any
# x86-64 with a popcount instruction (and under valgrind).
PGO_ARCH ?= -march=native
# No tests here, so making and running the program needs no GoogleTest.
# ON links the C library in as well (the archives of make dist).
PGO_STATIC ?= OFF
PGO_FLAGS := -DCMAKE_BUILD_TYPE=Release -DQUARVEL_TESTS=OFF -DQUARVEL_ARCH="$(PGO_ARCH)" -DQUARVEL_LTO=ON \
    -DQUARVEL_STATIC=$(PGO_STATIC) -DQUARVEL_PROFILE_DIR=$(PGO_DIR)/profile
PGO_TARGETS := --target quarvel bench perft startup

# Retrained only when a source, the build description or the flags changed
# since the last profiled build, so a second `make run` starts at once.
PGO_SOURCES := CMakeLists.txt Makefile $(shell find platform board search frontend book \
    tablebases bench tools -name '*.cpp' -o -name '*.h' 2>/dev/null)
PGO_STAMP := $(PGO_DIR)/.profiled

profile-build: $(PGO_STAMP)

# Rewritten only when the flags differ, so its date says when they changed.
$(PGO_DIR)/flags: FORCE
	@mkdir -p $(PGO_DIR)
	@echo '$(PGO_FLAGS)' | cmp -s - $@ || echo '$(PGO_FLAGS)' >$@

$(PGO_STAMP): $(PGO_SOURCES) $(PGO_DIR)/flags
	rm -f $@
	rm -rf $(PGO_DIR)/profile
	cmake -S . -B $(PGO_DIR) $(call generator,$(PGO_DIR)) $(PGO_FLAGS) -DQUARVEL_PROFILE=generate
	cmake --build $(PGO_DIR) -j $(JOBS) --target bench
	$(PGO_DIR)/bench >/dev/null
	if ls $(PGO_DIR)/profile/*.profraw >/dev/null 2>&1; then \
	    llvm-profdata merge -output=$(PGO_DIR)/profile/merged.profdata $(PGO_DIR)/profile/*.profraw; fi
	cmake -S . -B $(PGO_DIR) $(PGO_FLAGS) -DQUARVEL_PROFILE=use
	cmake --build $(PGO_DIR) -j $(JOBS) $(PGO_TARGETS)
	$(PGO_DIR)/bench | grep '^Bench:'
	touch $@

FORCE:

run: profile-build
	$(PGO_DIR)/quarvel

# The program users run, into $(PREFIX)/bin.
install: profile-build
	cmake --install $(PGO_DIR) --prefix $(PREFIX)

# The last two lines judge the house's shape as far as it holds today
# (STRUCTURE_TEST_LIMITS); once every figure is met, check-structure's full
# limits replace them.
test: check-format
	$(MAKE) --no-print-directory -j 2 build build-sanitize
	$(MAKE) --no-print-directory -j 2 --output-sync=target suite-release suite-sanitize
	$(CTEST_GAMES) build
	python3 tools/structure_check.py --self-test
	python3 tools/structure_check.py --quiet --check --build build $(STRUCTURE_TEST_LIMITS)

# The house's shape, read from the sources and the built libraries
# (tools/structure_check.py, whose head states each rule): mutable globals,
# globals written from another folder, start values in reset functions,
# system headers outside platform/, circles of files, layers crossed.
# `structure` reports every item; `check-structure` fails on a circle, a
# layer crossed or a figure over STRUCTURE_LIMITS.
# `make test` fails on a layer crossed, a library using a higher one, any
# circle of files, a system header outside platform/, more than 60 mutable
# globals in the headers, a global written from another folder and a start
# value written again in a reset function.
STRUCTURE_TEST_LIMITS = --max-globals 60 --max-foreign-writes 0 --max-reset-literals 0 \
    --max-system-includes 0
STRUCTURE_LIMITS ?= --max-globals 60 --max-foreign-writes 0 --max-reset-literals 0 --max-system-includes 0
structure:
	python3 tools/structure_check.py --build build

check-structure:
	python3 tools/structure_check.py --self-test
	python3 tools/structure_check.py --check --build build $(STRUCTURE_LIMITS)

test-release: build
	$(CTEST_PARALLEL) build
	$(CTEST_GAMES) build
	sh bench/signature.sh build

test-sanitize: build-sanitize
	$(CTEST_PARALLEL) build-san

# Every C++ file in the house style of .clang-format (apply it with
# clang-format -i FILE); the first step of `make test`.
CXX_SOURCES = $(shell find platform board search frontend book tablebases bench tools tests fuzz \
    -name '*.cpp' -o -name '*.h')
check-format:
	@echo "clang-format --dry-run -Werror (every C++ file)"
	@clang-format --dry-run -Werror $(CXX_SOURCES)

# Every target built with clang as well, warnings as errors (CI).
build-clang:
	CXX=clang++ cmake -S . -B build-clang $(call generator,build-clang) -DCMAKE_BUILD_TYPE=Release -DQUARVEL_WERROR=ON
	cmake --build build-clang -j $(JOBS)

# The Windows programs, cross-built with Debian's mingw-w64 and linked
# statically: build-win/quarvel.exe, bench.exe, perft.exe, and win_driver.exe,
# the Windows side of the checks under wine (`make test-wine`).
WIN_TOOLCHAIN = $(if $(wildcard build-win/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake)
build-windows:
	cmake -S . -B build-win $(call generator,build-win) $(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DQUARVEL_TESTS=OFF
	cmake --build build-win -j $(JOBS)

# Bench, perft, a UCI and an xboard dialogue and a book build under wine; the
# book is compared with the Linux build's.
test-wine: build build-windows
	sh tests/wine/run.sh build-win build

# Only what the sanitized suite runs: the benchmarks are built (and so
# checked) by the Release half.
build-sanitize:
	cmake -S . -B build-san $(call generator,build-san) -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON
	cmake --build build-san -j $(JOBS) --target suite_programs

# The signature is a node count, not a time: it may share the machine.
suite-release:
	$(CTEST_PARALLEL) build
	sh bench/signature.sh build

suite-sanitize:
	$(CTEST_PARALLEL) build-san

# Two games in the real xboard GUI under Xvfb against fairymax (installs
# nothing; skipped when xboard, Xvfb or fairymax is missing), then two games
# through pychess's engine code (installs Debian's pychess when missing).
# Not part of test.
test-gui: build
	sh tests/gui/xboard_match.sh build/quarvel build/gui
	sh tests/gui/pychess_match.sh build/quarvel build/gui

bench: build
	sh bench/run.sh build

# libFuzzer targets (clang, ASan + UBSan) in build-fuzz/. `make fuzz` runs
# them side by side on the machine's cores (FUZZ_JOBS at a time), each
# FUZZ_SECONDS from the repository's seeds, which it leaves as they are.
# `make fuzz-campaign` is the long run: each target an hour or ten million
# inputs, whichever comes first, from its corpus folder in FUZZ_CORPUS (made
# from the seeds the first time), into which it merges what it found
# (minimised). Both print inputs, speed, coverage and findings per target.
# An input that takes over FUZZ_TIMEOUT seconds is a hang, unless it is
# quicker when run again alone (a loaded machine); the campaign, under nice
# beside other work, allows more.
FUZZ_JOBS ?= $(shell nproc 2>/dev/null || echo 4)
FUZZ_RUNS ?= -1
FUZZ_TIMEOUT ?= 1
FUZZ_CORPUS ?= $(CURDIR)/build-fuzz/corpus
fuzz-campaign: FUZZ_SECONDS = 3600
fuzz-campaign: FUZZ_RUNS = 10000000
fuzz-campaign: FUZZ_TIMEOUT = 5
FUZZ_ENV = FUZZ_JOBS=$(FUZZ_JOBS) FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_TIMEOUT=$(FUZZ_TIMEOUT)

fuzz-build:
	CXX=clang++ cmake -S . -B build-fuzz $(call generator,build-fuzz) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))

fuzz: fuzz-build
	$(FUZZ_ENV) sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-campaign: fuzz-build
	$(FUZZ_ENV) FUZZ_CORPUS=$(FUZZ_CORPUS) sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The Release engine under valgrind memcheck: perft, a UCI dialogue with
# pondering, an xboard game.
test-valgrind: build
	sh tests/valgrind/run.sh build

# The archives users download, in dist/: the Linux program (portable, and
# one for x86-64-v3 processors, each profile-optimised and linked
# statically), the Windows program, a .deb, the source, and SHA256SUMS.
# Packed by CPack (cmake/dist/); the Windows archive needs mingw-w64.
DIST_BUILD := $(CURDIR)/build-dist
DIST_V3_ARCH := -march=x86-64-v3
HAVE_MINGW := $(shell command -v x86_64-w64-mingw32-g++-posix 2>/dev/null)
dist:
	$(MAKE) --no-print-directory profile-build PGO_DIR=$(DIST_BUILD)/x86-64 PGO_ARCH= PGO_STATIC=ON
	$(MAKE) --no-print-directory profile-build PGO_DIR=$(DIST_BUILD)/x86-64-v3 PGO_ARCH=$(DIST_V3_ARCH) PGO_STATIC=ON
	mkdir -p $(DIST_BUILD)/programs
	strip -o $(DIST_BUILD)/programs/quarvel $(DIST_BUILD)/x86-64/quarvel
	strip -o $(DIST_BUILD)/programs/quarvel-v3 $(DIST_BUILD)/x86-64-v3/quarvel
ifneq ($(HAVE_MINGW),)
	$(MAKE) --no-print-directory build-windows
	x86_64-w64-mingw32-strip -o $(DIST_BUILD)/programs/quarvel.exe build-win/quarvel.exe
else
	@echo 'dist: no mingw-w64 (g++-mingw-w64-x86-64-posix): no Windows archive'
endif
	rm -rf dist $(DIST_BUILD)/pack
	cmake -S cmake/dist -B $(DIST_BUILD)/pack -DQUARVEL_PACKAGES=$(CURDIR)/dist \
	    -DQUARVEL_LINUX=$(DIST_BUILD)/programs/quarvel -DQUARVEL_LINUX_V3=$(DIST_BUILD)/programs/quarvel-v3 \
	    $(if $(HAVE_MINGW),-DQUARVEL_WINDOWS=$(DIST_BUILD)/programs/quarvel.exe)
	cd $(DIST_BUILD)/pack && cpack -G "TGZ;DEB$(if $(HAVE_MINGW),;ZIP)" && cpack --config CPackSourceConfig.cmake
	rm -rf dist/_CPack_Packages
	cd dist && sha256sum quarvel* > SHA256SUMS && cat SHA256SUMS

# The program users run (build-pgo/) in a real tournament runner: fastchess,
# built into build-runners/ from its source in VENDOR (skipped, with a
# message, when that folder has none): its UCI compliance check and a bullet
# match judged on losses on time, illegal moves, lost engines and warnings.
# RUNNER_ENGINE names another program to check (CI: the archives' own).
VENDOR ?= $(CURDIR)/../shared/vendor
RUNNER_ENGINE ?=
test-runners: $(if $(RUNNER_ENGINE),,profile-build)
	sh tests/runners/run.sh $(or $(RUNNER_ENGINE),$(PGO_DIR)/quarvel) $(VENDOR) build-runners $(JOBS)

clean:
	rm -rf build build-san build-pgo build-fuzz build-clang build-win build-dist build-runners dist
