# The two set-up commands of the README, plus the pieces they are made of.
BUILD ?= build
SAN_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo sanitize bench clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DWARNINGS_AS_ERRORS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	scripts/demo $(BUILD)

sanitize: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DWARNINGS_AS_ERRORS=ON -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@ls $(BUILD)/bench/*_bench 2>/dev/null || echo "no benchmarks built"

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
