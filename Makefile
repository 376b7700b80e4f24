# The README's two commands: `make demo` (build the plug-ins and show them) and `make test`.
# Each installs the Debian packages it needs first.

BUILD_DIR ?= build/release
ASAN_DIR ?= build/asan
TSAN_DIR ?= build/tsan
JOBS ?= 2
CMAKE_FLAGS ?=
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"

.PHONY: all setup configure build demo test unit-tests check-sanitize check-asan check-tsan bench clean

all: demo

setup:
	@scripts/setup-debian.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

# The whole suite: the unit, module and tool tests, then the same tests under the sanitizers.
test: unit-tests check-sanitize

unit-tests: build
	@cd $(BUILD_DIR) && $(XVFB) ctest --output-on-failure -j$(JOBS)

# AddressSanitizer and UndefinedBehaviorSanitizer over the unit tests, ThreadSanitizer over the
# concurrency stress test. Any report fails the run.
check-sanitize: check-asan check-tsan

check-asan: setup
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_SANITIZERS=address,undefined \
		-DVELTRANE_BUILD_BENCHMARKS=OFF -DVELTRANE_BUILD_TOOLS=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j$(JOBS)
	@cd $(ASAN_DIR) && ASAN_OPTIONS=halt_on_error=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		$(XVFB) ctest --output-on-failure -j$(JOBS)

check-tsan: setup
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_SANITIZERS=thread \
		-DVELTRANE_BUILD_BENCHMARKS=OFF -DVELTRANE_BUILD_TOOLS=OFF >/dev/null
	@cmake --build $(TSAN_DIR) -j$(JOBS) --target concurrency_stress_test
	@cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		$(XVFB) ctest --output-on-failure -R ConcurrencyStress

clean:
	@rm -rf build dist
