# The two commands a newcomer types: `make run` and `make test`.
# Each installs what is missing, configures and builds first.

BUILD ?= build
WINDOWS_BUILD ?= build-windows
BUILD_TYPE ?= Release
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# What make run builds: the window, the converter it starts and the stand-in
# assembler it starts first.
PROGRAMS = Pemberlin Corvane Scasm

# Run as make -C FOLDER, it would name the folder it enters.
MAKEFLAGS += --no-print-directory

# Which of scripts/install-deps' sets the goals given need: the tests'
# libraries, MinGW-w64 and Wine, which take twice the space of the rest once
# installed, only for the goals that use them.
ifneq ($(filter deps test windows windows-tests,$(MAKECMDGOALS)),)
DEPS = test
else ifneq ($(filter package,$(MAKECMDGOALS)),)
DEPS = package
else
DEPS = run
endif

# Only the goals a newcomer types install what is missing (scripts/
# install-deps); make, make install and make programs build and install
# alone, as a user who builds by hand expects, and need what the run set
# installs to be there already (make deps installs it all).
ifneq ($(filter deps run test package windows windows-tests,$(MAKECMDGOALS)),)
NEEDS = deps
endif

# A build folder builds the tests from the first make test on. Before that
# their libraries may not be installed, and configuring them would fail.
ifneq ($(filter test,$(MAKECMDGOALS)),)
TESTS = ON
endif

.PHONY: all deps build programs windows windows-tests run test install package clean

all: build

deps:
	@./scripts/install-deps $(DEPS)

# Ninja builds this tree faster than make. It is looked for only once deps
# has run, and an existing build folder keeps the generator it was made with.
# The window's tests run the Windows build's assemblers through Wine.
testing = -DBUILD_TESTING=ON -DWINDOWS_BUILD="$(abspath $(WINDOWS_BUILD))"
$(BUILD)/CMakeCache.txt: | $(NEEDS)
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		$(if $(TESTS),$(testing),-DBUILD_TESTING=OFF) \
		-G "$$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo 'Unix Makefiles')"

# Everything the folder is configured for: the programs, the template's
# generator and the compressed man pages an install takes, and the tests
# once make test has turned them on (here, in a folder made without them).
build: $(NEEDS) $(BUILD)/CMakeCache.txt
	$(if $(TESTS),@grep -qx 'BUILD_TESTING:BOOL=ON' "$(BUILD)/CMakeCache.txt" || \
		cmake -S . -B "$(BUILD)" $(testing))
	cmake --build "$(BUILD)" -j $(JOBS)

programs: $(NEEDS) $(BUILD)/CMakeCache.txt
	cmake --build "$(BUILD)" -j $(JOBS) --target $(PROGRAMS)

# The cross-build for 64-bit Windows, with MinGW-w64, and the zip for
# Windows users beside it (Corvane-<version>-win64.zip, packed again only
# when something in it changed); its tests run under Wine, in prefixes
# inside the build folder (one for the tests' own user, one for nobody's).
$(WINDOWS_BUILD)/CMakeCache.txt: | $(NEEDS)
	cmake -S . -B "$(WINDOWS_BUILD)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-G "$$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo 'Unix Makefiles')"

# The programs and the zip alone: the tests take five times as long.
windows: $(NEEDS) $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build "$(WINDOWS_BUILD)" -j $(JOBS) --target windows_zip
	@name=$$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$$/\1/p' "$(WINDOWS_BUILD)/CPackConfig.cmake"); \
	echo "make windows: the zip for Windows users is $$(cd "$(WINDOWS_BUILD)" && pwd)/$$name.zip"

# Everything the Windows build holds: the zip and the tests.
windows-tests: $(NEEDS) $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build "$(WINDOWS_BUILD)" -j $(JOBS)

run: programs
	@./scripts/run-example "$(BUILD)"

# Both suites run whatever the first gives, since the Linux window's tests
# use Wine too; Wine's server, left running for the next test, is ended
# whether the tests passed or not, and a failure of either is the result.
# Each suite's summary is said again at the end, where the Linux one would
# be a thousand lines up.
test: build windows-tests
	status=0; \
	ctest --test-dir "$(BUILD)" --output-on-failure -j $(JOBS) \
		--output-log "$(BUILD)/ctest.log" || status=1; \
	ctest --test-dir "$(WINDOWS_BUILD)" --output-on-failure -j $(JOBS) \
		--output-log "$(WINDOWS_BUILD)/ctest.log" || status=1; \
	./scripts/wine-run "$(WINDOWS_BUILD)/wine" --stop; \
	./scripts/test-summary Linux "$(BUILD)/ctest.log" Windows "$(WINDOWS_BUILD)/ctest.log"; \
	exit $$status

install: build
	cmake --install "$(BUILD)" --strip --prefix "$(PREFIX)"

package: build
	cd "$(BUILD)" && cpack -G DEB

clean:
	if [ -d "$(WINDOWS_BUILD)/wine" ]; then ./scripts/wine-run "$(WINDOWS_BUILD)/wine" --stop; fi
	rm -rf "$(BUILD)" "$(WINDOWS_BUILD)"
