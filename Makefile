# The two commands a newcomer types: `make run` and `make test`.
# Each installs what is missing, configures and builds first.

BUILD ?= build
BUILD_TYPE ?= Release
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The recursive make below would name every folder it enters.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build run test install package clean

all: build

deps:
	@./scripts/install-deps

# Ninja builds this tree faster than make. It is looked for only once deps
# has run, and an existing build folder keeps the generator it was made with.
$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-G "$$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo 'Unix Makefiles')"

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run-example $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --strip --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
