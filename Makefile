# The README's two commands: `make demo` (build the plug-ins and show them) and `make test`.
# Each installs the Debian packages it needs first.

BUILD_DIR ?= build/release
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all setup configure build demo test bench clean

all: demo

setup:
	@scripts/setup-debian.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j$(JOBS)

clean:
	@rm -rf build dist
