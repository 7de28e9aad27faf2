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

.PHONY: all build run test deps test-sanitize clean

all: build

build:
	cmake -S . -B $(BUILD) -DDOORKIT_TESTS=OFF
	cmake --build $(BUILD) --target vornel1 -j $(JOBS)

run: build
	cd example && ../$(BUILD)/vornel1 DOOR32.SYS

deps:
	tools/install-test-deps

test: deps
	cmake -S . -B $(BUILD) -DDOORKIT_TESTS=ON -DDOORKIT_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DDOORKIT_TESTS=ON -DDOORKIT_WERROR=ON -DDOORKIT_SANITIZE=address,undefined
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize
