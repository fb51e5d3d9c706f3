# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands a new user needs: `make demo` and `make test`.
# `make check` is the quick loop while working: the plain build and its tests only.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build demo test check fuzz clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo builds what it runs, the program and the emulator, and none of the tests and benchmarks.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target kovarin-controller kovarin-sim
	scripts/demo.sh $(BUILD)

# Everything CI runs: the plain suite, the sanitizer builds and a short fuzzing run.
test:
	scripts/run-tests.sh

check: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# scripts/fuzz.sh SECONDS [decode|ini|digits ...]
fuzz: deps
	scripts/fuzz.sh $(or $(SECONDS),60)

clean:
	rm -rf build build-asan build-tsan build-fuzz
