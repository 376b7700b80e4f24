# The README's two commands: `make demo` (build the plug-ins and show them) and `make test`.
# Each installs the Debian packages it needs first.

BUILD_DIR ?= build/release
ASAN_DIR ?= build/asan
TSAN_DIR ?= build/tsan
FUZZ_DIR ?= build/fuzz
FUZZ_TARGET ?= state_fuzzer
FUZZ_SECONDS ?= 600
JOBS ?= 2
CMAKE_FLAGS ?=
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"

.PHONY: all setup configure build demo guide-docs test check-format unit-tests check-sanitize check-asan check-tsan fuzz bench clean test-juce8
.PHONY: install uninstall deb

all: demo

setup:
	@scripts/setup-debian.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

# Measures the guide to the modes again and puts it where the README shows it: docs/guide and
# the README's section "The five modes" (the guide tests check both against a fresh measurement).
guide-docs: build
	@scripts/update-guide-docs.sh $(BUILD_DIR)

# `make install` puts the VST3 and LV2 bundles, the veltrane program and the standalone app
# (veltrane-eq) into the user's folders (~/.vst3, ~/.lv2, ~/.local/bin), `make install
# PREFIX=/usr/local` into PREFIX/lib/vst3, PREFIX/lib/lv2 and PREFIX/bin; DESTDIR stages either.
# `make uninstall` (with the same PREFIX and DESTDIR) removes exactly what the install wrote.
PREFIX ?=
DESTDIR ?=
INSTALL_TARGETS := veltrane_install_contents

install: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target $(INSTALL_TARGETS)
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" scripts/install.sh install $(BUILD_DIR)

uninstall:
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" scripts/install.sh uninstall

# The Debian package, dist/veltrane-eq_33.242_amd64.deb: the same files under /usr.
deb: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target $(INSTALL_TARGETS) veltrane_debian_docs
	@rm -rf $(BUILD_DIR)/package
	@cd $(BUILD_DIR) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
	@mkdir -p dist && cp $(BUILD_DIR)/package/*.deb dist/
	@cd $(BUILD_DIR)/package && for deb in *.deb; do echo "dist/$$deb"; done

# The whole suite: the code style, the unit, module and tool tests, the same tests under the
# sanitizers, and the Windows modules' build and checks.
test: check-format unit-tests check-sanitize windows-test

# Every C++ file as clang-format writes it with .clang-format; `clang-format -i FILE` mends one.
check-format: setup
	@scripts/check-format.sh

unit-tests: build
	@cd $(BUILD_DIR) && $(XVFB) ctest --output-on-failure -j$(JOBS)

# AddressSanitizer and UndefinedBehaviorSanitizer over the unit tests, ThreadSanitizer over the
# concurrency stress test. Any report fails the run.
check-sanitize: check-asan check-tsan

# A build at -O1 with the debug information given as $(1), for the builds that test rather than
# ship: in about half the compile time of -O2 or -O3. It is named RelWithDebInfo because JUCE
# adds -O3 to a configuration named Release.
o1_build_flags = -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 $(1) -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 $(1) -DNDEBUG"

# The sanitizer builds keep line tables only (-g1): what the sanitizers need for their stack
# traces, at less than half the compile time of -O2 with full debug information.
SANITIZER_BUILD_FLAGS := $(call o1_build_flags,-g1)

check-asan: setup
	@cmake -S . -B $(ASAN_DIR) $(SANITIZER_BUILD_FLAGS) -DVELTRANE_SANITIZERS=address,undefined \
		-DVELTRANE_BUILD_BENCHMARKS=OFF -DVELTRANE_BUILD_TOOLS=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j$(JOBS)
	@cd $(ASAN_DIR) && ASAN_OPTIONS=halt_on_error=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		$(XVFB) ctest --output-on-failure -j$(JOBS)

check-tsan: setup
	@cmake -S . -B $(TSAN_DIR) $(SANITIZER_BUILD_FLAGS) -DVELTRANE_SANITIZERS=thread \
		-DVELTRANE_BUILD_BENCHMARKS=OFF -DVELTRANE_BUILD_TOOLS=OFF >/dev/null
	@cmake --build $(TSAN_DIR) -j$(JOBS) --target concurrency_stress_test
	@cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		$(XVFB) ctest --output-on-failure -R ConcurrencyStress

# Builds a libFuzzer target with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs
# it for FUZZ_SECONDS on one job at low priority: `make fuzz FUZZ_SECONDS=3600`, or
# `make fuzz FUZZ_TARGET=process_block_fuzzer`. New inputs collect in $(FUZZ_DIR)/corpus; the
# committed seeds in fuzz/corpus are only read. A finding (a crash, a sanitizer report, an
# input that runs longer than 30 s) is written to $(FUZZ_DIR)/artifacts.
FUZZ_CORPUS = $(if $(filter state_fuzzer,$(FUZZ_TARGET)),state,process)
FUZZ_FLAGS = $(if $(filter state_fuzzer,$(FUZZ_TARGET)),-dict=$(CURDIR)/fuzz/state.dict -max_len=8192)

fuzz: setup
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVELTRANE_BUILD_FUZZERS=ON -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_TOOLS=OFF -DVELTRANE_BUILD_BENCHMARKS=OFF \
		-DVELTRANE_SANITIZERS=fuzzer-no-link,address,undefined >/dev/null
	@cmake --build $(FUZZ_DIR) -j$(JOBS) --target $(FUZZ_TARGET)
	@mkdir -p $(FUZZ_DIR)/corpus/$(FUZZ_CORPUS) $(FUZZ_DIR)/artifacts
	@nice -n 10 $(FUZZ_DIR)/fuzz/$(FUZZ_TARGET) -max_total_time=$(FUZZ_SECONDS) -timeout=30 -print_final_stats=1 \
		-artifact_prefix=$(FUZZ_DIR)/artifacts/ $(FUZZ_FLAGS) $(FUZZ_DIR)/corpus/$(FUZZ_CORPUS) fuzz/corpus/$(FUZZ_CORPUS)

# The processBlock benchmark: nanoseconds per stereo host frame at 44.1, 48 and 96 kHz, blocks of
# 32 to 4096 frames, bypassed and with four active bands in each mode. BENCH_ARGS passes options,
# e.g. BENCH_ARGS="--benchmark_filter=rate:96000/block:512/ --benchmark_min_time=1".
BENCH_ARGS ?= --benchmark_min_time=0.2

bench: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target veltrane_bench
	@$(BUILD_DIR)/bench/veltrane_bench $(BENCH_ARGS)

# The Windows modules, cross-built with MinGW-w64 into dist/windows (both DLLs and the VST3
# bundle folder), and the installer built from them and the factory presets (the native build's
# .vstpreset files, collected in dist/windows/presets) with NSIS. `make windows` also opens each
# module's editor under Wine, at 100 %, 150 % and 200 % display scale, and writes its pictures
# (dist/windows/editor-x64.png and editor-x86.png, at 200 % editor-x64-200.png and
# editor-x86-200.png; skipped where Wine for 32-bit programs is missing). `make windows-test`
# (part of `make test`) installs Wine for 32-bit programs (wine32:i386, run through qemu-user
# where the kernel cannot run 32-bit programs; about 700 MB) and checks everything: the static
# checks of both files; under Wine the VST3 probe against each module, compared with the
# native module of $(BUILD_DIR); each module's editor at each display scale; the installer, installed and
# uninstalled in a scratch Wine prefix.
.PHONY: windows windows-setup windows-setup32 windows-test windows-test32

windows-setup:
	@scripts/setup-debian.sh windows

windows-setup32:
	@scripts/setup-debian.sh windows32

windows: windows-setup configure
	@JOBS=$(JOBS) windows/build.sh x86_64
	@JOBS=$(JOBS) windows/build.sh i686
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target veltrane_vst3_presets
	@windows/build-installer.sh $(BUILD_DIR)/presets/vst3
	@ctest --test-dir build/windows-x64/windows -R '_editor$$' --output-on-failure
	@ctest --test-dir build/windows-x86/windows -R '_editor$$' --output-on-failure

windows-test: windows-setup32 configure
	@JOBS=$(JOBS) windows/test.sh $(BUILD_DIR)

# Kept for those used to it: windows-test installs the 32-bit Wine itself now.
windows-test32: windows-test

# The same sources built against a JUCE 8.0.3 source tree instead of Debian's JUCE 7.0.5, with
# the unit and module tests run on it. The archive is unpacked into the build folder once; it is
# never part of the repository.
JUCE8_ARCHIVE ?= ../shared/juce/juce-8.0.3.tar.xz
JUCE8_SOURCE = build/juce-8.0.3
JUCE8_DIR ?= build/juce8
# What this build shows is that the sources compile and behave the same against JUCE 8; the Release
# build shows them at -O3. It compiles at -O1 without debug information. JUCE 8 builds its helper
# juceaide while the build is configured, on as many jobs as the build.
JUCE8_BUILD_FLAGS := $(call o1_build_flags,)

test-juce8: setup
	@test -f "$(JUCE8_ARCHIVE)" || { echo "test-juce8: no JUCE 8 archive at $(JUCE8_ARCHIVE) (set JUCE8_ARCHIVE)" >&2; exit 1; }
	@test -f $(JUCE8_SOURCE)/CMakeLists.txt || { mkdir -p $(JUCE8_SOURCE) && tar -xJf "$(JUCE8_ARCHIVE)" -C $(JUCE8_SOURCE); }
	@scripts/patch-juce-tree.sh $(JUCE8_SOURCE) 8.0.3
	@CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake -S . -B $(JUCE8_DIR) $(JUCE8_BUILD_FLAGS) -DVELTRANE_JUCE_DIR=$(CURDIR)/$(JUCE8_SOURCE) \
		-DVELTRANE_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(JUCE8_DIR) -j$(JOBS)
	@cd $(JUCE8_DIR) && $(XVFB) ctest --output-on-failure -j$(JOBS)

clean:
	@rm -rf build dist
