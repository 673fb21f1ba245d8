# make run  — installs what is missing, builds, starts the program.
# make test — the same set-up, then the whole test suite: the tests, the unit tests again under
#             AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target briefly.
# make fuzz — each fuzz target for FUZZ_SECONDS.
# make package — the Debian package, build/velkarin_<version>-1_<arch>.deb (CPack).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined

.PHONY: all deps configure build run test test-main test-asan test-fuzz-brief fuzz fuzz-build bench package clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/build.ninja

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "No display here: start 'make run' in a desktop session (or under xvfb-run), or use $(BUILD_DIR)/velkarin-cli:"; \
	  $(BUILD_DIR)/velkarin-cli --help; \
	else exec $(BUILD_DIR)/velkarin; fi

test: build
	bash scripts/run-tests $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKARIN_GUI=OFF -DVELKARIN_BENCH=OFF \
	  -DVELKARIN_PEERS=OFF -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"

$(FUZZ_DIR)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARIN_GUI=OFF \
	  -DVELKARIN_TESTS=OFF -DVELKARIN_BENCH=OFF -DVELKARIN_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"

fuzz-build: deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: fuzz-build
	bash scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

package: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target velkarin_package_files
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
