# Thin wrapper over CMake: `make run` builds and starts the app, `make test` builds and runs every test.
# JOBS sets the parallel jobs of the build and the tests (the processors there are, by default).
# Neither checks the packages (./scripts/install-deps does, in the README's commands) nor configures a
# tree that is configured already; CMake itself re-runs when a CMakeLists.txt changes.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench fuzz clean

deps:
	./scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD_DIR)/build.ninja

# The application, the tests and the fuzz seed replays; no benchmark and no sanitizer build.
build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what the window needs: the launcher, the window program with its shared library, and the
# release-notes module it loads (a third of the whole build).
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target castwarden-app castwarden-notes
	./scripts/run-app $(BUILD_DIR)

test: build
	QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox QTWEBENGINE_DISABLE_SANDBOX=1 \
	    ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	for b in $(BUILD_DIR)/bench/*Bench; do $$b; done

# A libFuzzer campaign over every target (needs clang); FUZZ_SECONDS per target, FUZZ_TARGETS to pick.
# Builds the sanitizer build of the targets first.
FUZZ_SECONDS ?= 60
fuzz: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target CastwardenFuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run-campaign $(BUILD_DIR) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR)
