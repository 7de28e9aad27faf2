# The two commands a newcomer needs:
#   make run    build the sample door and run it on the bundled drop file
#   make test   install what the tests need, build, and run every test
#
# Also:
#   make test-sanitize   every test again, built with ASan and UBSan (clang)
#   make fuzz            each fuzz target for FUZZ_SECONDS (default 60)
#   make bench           the performance figures, built for release

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test deps test-sanitize test-valgrind clean install-doors

all: build

# The doors and the tools. The build directory is configured once: without
# the tests (which need packages of their own) unless make test has
# configured it with them already; either way it serves both.
build:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DDOORKIT_TESTS=OFF
	cmake --build $(BUILD) --target doors -j $(JOBS)

run: build
	cd sample/run && $(abspath $(BUILD))/vornel1 DOOR32.SYS

deps:
	tools/install-test-deps

# Each door in a directory of its own, as a board runs it:
#   make install-doors PREFIX=/opt/doors DOOR_USER=bbs
# DOOR_USER (the board's user) is given the doors' data directories;
# DESTDIR=... stages a package.
PREFIX ?= /opt/doors
DOOR_USER ?=
install-doors: build
	DESTDIR="$(DESTDIR)" DOOR_USER="$(DOOR_USER)" cmake --install $(BUILD) --component doors --prefix $(PREFIX)

test: deps
	cmake -S . -B $(BUILD) -DDOORKIT_TESTS=ON -DDOORKIT_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DDOORKIT_TESTS=ON -DDOORKIT_WERROR=ON -DDOORKIT_SANITIZE=address,undefined
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

# Every test again under valgrind's memcheck: the unit tests themselves, and
# every door the end-to-end tests start.
VALGRIND = valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite -q
test-valgrind: deps
	cmake -S . -B $(BUILD) -DDOORKIT_TESTS=ON -DDOORKIT_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(VALGRIND) $(BUILD)/tests/unit_tests
	$(VALGRIND) $(BUILD)/examples/tavern/tavern_tests
	DOOR_WRAPPER="$(VALGRIND)" $(BUILD)/tests/e2e_tests --gtest_filter=-*180Seconds*:*AcrossMidnight*:Endings.Every*:DeadLink.*:Links.EveryEnding*:LeagueAfterLosses.*
	DOOR_WRAPPER="$(VALGRIND)" STRESS_RUNS=40 $(BUILD)/tests/hangup_tests

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize

# ---- Fuzzing (libFuzzer, with the address and undefined-behaviour sanitizers) ----
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = dropfile_fuzz strtoint_fuzz output_fuzz keys_fuzz blocks_fuzz
.PHONY: fuzz-build fuzz fuzz-smoke

fuzz-build: deps
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDOORKIT_TESTS=OFF -DDOORKIT_FUZZ=ON -DDOORKIT_WERROR=ON -DDOORKIT_SANITIZE=address,undefined
	cmake --build $(BUILD)-fuzz -j $(JOBS)

# Each target runs for FUZZ_SECONDS on a working copy of its committed seeds;
# what it learns stays in fuzz-corpus-work/. Every target runs even when one
# stops (a finding, a crash); each is reported at the end, and any stop fails.
fuzz: fuzz-build
	@failed=""; \
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p fuzz-corpus-work/$$t; \
	  echo "== $$t"; \
	  if $(BUILD)-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	      -print_final_stats=1 fuzz-corpus-work/$$t fuzz/corpus/$$t; then \
	    result="$$result $$t:clean"; \
	  else \
	    result="$$result $$t:STOPPED"; failed="$$failed $$t"; \
	  fi; \
	done; \
	echo "== fuzz results:$$result"; \
	test -z "$$failed"

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=20

# ---- Benchmarks: figures beside baselines from the same run ----
.PHONY: bench
bench:
	tools/install-test-deps --bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DDOORKIT_TESTS=OFF -DDOORKIT_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/micro_bench --benchmark_min_time=0.2
	$(BUILD)-bench/bench/door_figures $(BUILD)-bench $(CURDIR)
