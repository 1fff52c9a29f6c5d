# moonsweep: every target does its own set-up.
#   make run             the intro (SDL with a display, else headless into out/)
#   make test            install what is missing, build, run every test
#   make test-sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   make bench           build and run the benchmarks
BUILD ?= build
SANBUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test test-sanitize bench run routines clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOONSWEEP_SANITIZE=ON -DMOONSWEEP_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANBUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SANBUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

# Reassembles the 68000 routines and copies the bytes over the committed ones.
routines: build
	cmake --build $(BUILD) --target m68k_routines_update

run: build
	@if [ -x tools/run-intro.sh ]; then tools/run-intro.sh $(BUILD); else echo "The intro is not built yet."; fi

clean:
	rm -rf $(BUILD) $(SANBUILD)
