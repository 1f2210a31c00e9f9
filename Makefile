# Thin wrapper over CMake: `make run` builds and starts the app, `make test` builds and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench fuzz clean

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./scripts/run-app $(BUILD_DIR)

test: build
	QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox QTWEBENGINE_DISABLE_SANDBOX=1 \
	    ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	for b in $(BUILD_DIR)/bench/*Bench; do $$b; done

# A libFuzzer campaign over every target (needs clang); FUZZ_SECONDS per target, FUZZ_TARGETS to pick.
FUZZ_SECONDS ?= 60
fuzz: build
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run-campaign $(BUILD_DIR) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR)
