# The two commands a newcomer types: `make run` and `make test`.
# Each installs what is missing, configures and builds first.

BUILD ?= build
WINDOWS_BUILD ?= build-windows
BUILD_TYPE ?= Release
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The recursive make below would name every folder it enters.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build windows run test install package clean

all: build

deps:
	@./scripts/install-deps

# Ninja builds this tree faster than make. It is looked for only once deps
# has run, and an existing build folder keeps the generator it was made with.
# The window's tests run the Windows build's assemblers through Wine.
$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DWINDOWS_BUILD="$(abspath $(WINDOWS_BUILD))" \
		-G "$$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo 'Unix Makefiles')"

build: deps $(BUILD)/CMakeCache.txt
	cmake --build "$(BUILD)" -j $(JOBS)

# The cross-build for 64-bit Windows, with MinGW-w64, and the zip for
# Windows users beside it (Corvane-<version>-win64.zip, packed again only
# when something in it changed); its tests run under Wine, in a prefix
# inside the build folder.
$(WINDOWS_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B "$(WINDOWS_BUILD)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-G "$$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo 'Unix Makefiles')"

windows: deps $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build "$(WINDOWS_BUILD)" -j $(JOBS)

run: build
	@./scripts/run-example "$(BUILD)"

# Both suites run whatever the first gives, since the Linux window's tests
# use Wine too; Wine's server, left running for the next test, is ended
# whether the tests passed or not, and a failure of either is the result.
test: build windows
	status=0; \
	ctest --test-dir "$(BUILD)" --output-on-failure -j $(JOBS) || status=1; \
	ctest --test-dir "$(WINDOWS_BUILD)" --output-on-failure -j $(JOBS) || status=1; \
	./scripts/wine-run "$(WINDOWS_BUILD)/wine" --stop; exit $$status

install: build
	cmake --install "$(BUILD)" --strip --prefix "$(PREFIX)"

package: build
	cd "$(BUILD)" && cpack -G DEB

clean:
	if [ -d "$(WINDOWS_BUILD)/wine" ]; then ./scripts/wine-run "$(WINDOWS_BUILD)/wine" --stop; fi
	rm -rf "$(BUILD)" "$(WINDOWS_BUILD)"
