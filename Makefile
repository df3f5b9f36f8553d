# Entry points: `make demo`, `make test`, `make bench`, `make fuzz`.
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20

PREFIX ?= /usr/local

.PHONY: all setup build test demo bench fuzz fuzz-smoke tsan format clean install screenshots

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build fuzz-smoke tsan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 900

demo: build
	@bash scripts/demo.sh $(BUILD)

bench: build
	@bash bench/run.sh $(BUILD)

$(FUZZ_BUILD)/build.ninja:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZEMBREL_FUZZ=ON -DZEMBREL_TESTS=OFF -DZEMBREL_UI=OFF -DZEMBREL_BENCH=OFF -DZEMBREL_DESKTOP=OFF

fuzz: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# A short, fixed-time run of every fuzz target; part of `make test`.
fuzz-smoke: fuzz
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The jobs and oracle tests, which run on several threads, under ThreadSanitizer
# in a build of their own (build-tsan) that holds only them; part of `make test`.
tsan: setup
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBREL_TSAN=ON \
	  -DZEMBREL_UI=OFF -DZEMBREL_BENCH=OFF -DZEMBREL_DESKTOP=OFF
	cmake --build build-tsan -j $(JOBS) --target threaded_tests
	TSAN_OPTIONS=halt_on_error=1:die_after_fork=0 ctest --test-dir build-tsan -L 'jobs|oracle' \
	  --output-on-failure -j $(JOBS) --timeout 900

# The programs, desktop entry, metainfo, icons and man pages under $(PREFIX).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Pictures of the window under Xvfb, in $(BUILD)/screenshots.
screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
