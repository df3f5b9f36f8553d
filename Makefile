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

test: format-check strict-build tidy asan-test fuzz-smoke tsan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 900

# The demo runs zembrel-cli alone: only it and the libraries it needs are built.
demo: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target zembrel-cli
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

# What reviewers check, as `make test` runs it.
.PHONY: format-check strict-build asan-test tidy

# The formatting as `make format` leaves it.
format-check: setup
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

# The build of `make test`: warnings are errors.
strict-build: setup $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DZEMBREL_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The unit tests (the window's included) once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build of their own; any report fails the test.
ASAN_BUILD ?= build-asan
ASAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  -DZEMBREL_BENCH=OFF -DZEMBREL_DESKTOP=OFF

asan-test: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900 -LE layering

# clang-tidy's bugprone and performance checks (.clang-tidy) over every file the
# build compiles (after it, for the files it generates); any finding fails. The
# compiler's own warnings are gcc's to judge (-Werror of the build does not
# apply to clang's); the counts of suppressed warnings go to a log.
tidy: build
	run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet -extra-arg=-Wno-error \
	  '/(src|tests|bench)/' 2>$(BUILD)/tidy-stderr.log

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
