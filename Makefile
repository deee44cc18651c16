# The two set-up commands of the README, plus the pieces they are made of.
BUILD ?= build
SAN_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
# `make install PREFIX=/usr DESTDIR=/tmp/stage` installs into /tmp/stage/usr.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build test demo sanitize bench clean install deb

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DWARNINGS_AS_ERRORS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, in $(BUILD): sheetwell_VERSION_ARCH.deb.
deb: build
	cd $(BUILD) && cpack -G DEB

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
