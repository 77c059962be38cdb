# make run     set up, build and start the monitor
# make test    set up, build and run every suite (Linux and Windows, the
#              sanitizer builds and a short run of every fuzz target)
# make deb     build the Debian packages into dist/ and check them with lintian
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_WIN ?= build-win
BUILD_SANITIZE ?= build-sanitize
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5

.PHONY: all bootstrap build run test test-lane-sanitizers test-lane-windows test-linux test-sanitize test-tsan fuzz fuzz-smoke windows test-windows dist deb bench clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  exec $(BUILD)/pelko-monitor; \
	else \
	  echo "No display found: starting the monitor without a window (--headless)."; \
	  exec $(BUILD)/pelko-monitor --headless; \
	fi

# After the Linux suites, two lanes side by side: the sanitizer builds, and
# the fuzz smoke run with the Windows build and its suites under wine.  Much
# of each lane waits (window scenarios, wine), so the other's builds fill it.
test: test-linux
	@$(MAKE) --no-print-directory -j2 test-lane-sanitizers test-lane-windows
	@$(MAKE) --no-print-directory dist deb

test-lane-sanitizers:
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-tsan

test-lane-windows:
	@$(MAKE) --no-print-directory fuzz-smoke
	@$(MAKE) --no-print-directory test-windows

test-linux: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Linux suites again, built with AddressSanitizer and UBSan.
test-sanitize: bootstrap
	@scripts/test-sanitize $(BUILD_SANITIZE)

# The unit, end-to-end and window suites built with ThreadSanitizer.
test-tsan: bootstrap
	@scripts/test-tsan $(BUILD_TSAN)

# Every fuzz target for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=600 for longer).
fuzz: bootstrap
	@scripts/run-fuzz $(FUZZ_SECONDS) $(BUILD_FUZZ)

fuzz-smoke: bootstrap
	@scripts/run-fuzz $(FUZZ_SMOKE_SECONDS) $(BUILD_FUZZ)

windows: bootstrap
	@cmake -S . -B $(BUILD_WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD_WIN) -j $(JOBS)

test-windows: windows build
	@scripts/test-windows $(BUILD_WIN) $(BUILD)

dist: windows
	@scripts/make-dist $(BUILD_WIN)

# The Debian packages, checked with lintian: dist/pelko-monitor_<version>_amd64.deb
# (with the window) and dist/pelko-monitor-headless_<version>_amd64.deb
deb: build
	@out=$$(cd $(BUILD) && cpack -G DEB 2>&1) || { echo "$$out" >&2; exit 1; }; \
	  debs=$$(echo "$$out" | sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p'); \
	  echo "$$debs"; \
	  scripts/lint-deb $$debs

bench: build
	@scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_WIN) $(BUILD_SANITIZE) $(BUILD_TSAN) $(BUILD_FUZZ) dist
