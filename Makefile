# Front door: `make demo` and `make test`. Everything else is CMake.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
MAKEFLAGS  += --no-print-directory

.PHONY: all deps configure build test demo test-asan test-tsan bench format clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The app headless on its built-in demo script in the living room. Settings, logs and photos stay
# in the demo's own home, made afresh each time, so every demo starts as a first launch (the photo
# prompt included) and never changes the user's.
DEMO_OUT ?= $(BUILD)/demo
demo: build
	@rm -rf "$(DEMO_OUT)/home" && mkdir -p "$(DEMO_OUT)/home"
	@$(BUILD)/app/vantri --home "$(abspath $(DEMO_OUT))/home" run --headless \
		--script resources/scripts/demo.json --out $(DEMO_OUT)

# AddressSanitizer + UndefinedBehaviorSanitizer build of every test; the first report stops it.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVANTRI_SANITIZE=address,undefined \
		-DVANTRI_BUILD_BENCHMARKS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# ThreadSanitizer run of the tests that share state between threads: those whose suite or name
# says Threaded, in the test programs listed here.
TSAN_TARGETS ?= foundation_tests scenegraph_tests ar_tests services_tests replay_tests
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVANTRI_SANITIZE=thread \
		-DVANTRI_BUILD_BENCHMARKS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R Threaded

bench: build
	@for b in $(BUILD)/bench/bench_*; do \
		echo "== $$b"; \
		$$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || exit 1; \
	done

# libFuzzer over every parser, FUZZ_SECONDS each (needs clang and libclang-rt-14-dev), with the
# libraries instrumented, a JSON dictionary, and inputs up to 1 MB so that deep nesting is reached.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_MAX_LEN ?= 1048576
FUZZ_TARGETS := fuzz_defaults_file fuzz_strings_table fuzz_session_file fuzz_world_file \
                fuzz_script_file
fuzz: deps
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang (apt-get install clang libclang-rt-14-dev)"; exit 1; }
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVANTRI_FUZZ=ON -DVANTRI_SANITIZE=address,undefined -DVANTRI_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$t && cp -n tests/fuzz/corpus/$$t/* $(FUZZ_BUILD)/corpus/$$t/; \
		echo "== $$t"; \
		$(FUZZ_BUILD)/tests/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_MAX_LEN) \
			-dict=tests/fuzz/json.dict $(FUZZ_BUILD)/corpus/$$t || exit 1; \
	done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
