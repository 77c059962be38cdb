# make run     set up what running needs, build the program alone and start it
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
# The files a user's runs keep: never in what `make clean` removes.
USER_FILES = config.ini 已爆料商品.ini 待推送.ini 爆料记录.txt

.PHONY: all bootstrap bootstrap-run build run test test-lane-sanitizers test-lane-windows test-linux test-sanitize test-tsan fuzz fuzz-smoke windows test-windows dist deb bench clean

all: build

bootstrap:
	@scripts/bootstrap test

bootstrap-run:
	@scripts/bootstrap run

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELKO_BUILD_TESTS=ON -DPELKO_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Only what running needs: the program, without the suites (a build dir
# that has them keeps them).  It runs from $(BUILD)/run/bin, so it keeps its
# files where an installed one does, in ~/.config/pelko-monitor and
# ~/.local/state/pelko-monitor, out of the build folder that `make clean`
# removes.
run: bootstrap-run
	@if [ -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) >/dev/null; \
	else cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELKO_BUILD_TESTS=OFF -DPELKO_BUILD_BENCH=OFF >/dev/null; fi
	@cmake --build $(BUILD) -j $(JOBS) --target pelko-monitor
	@mkdir -p $(BUILD)/run/bin && ln -f $(BUILD)/pelko-monitor $(BUILD)/run/bin/pelko-monitor
	@for f in $(USER_FILES); do if [ -e "$(BUILD)/$$f" ]; then \
	  echo "Earlier runs kept their files in $(BUILD)/; they are now kept in ~/.config/pelko-monitor (config.ini)"; \
	  echo "and ~/.local/state/pelko-monitor (the rest). Move them there before they are lost with 'make clean'."; break; fi; done
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  exec $(BUILD)/run/bin/pelko-monitor; \
	else \
	  echo "No display found: starting the monitor without a window (--headless)."; \
	  exec $(BUILD)/run/bin/pelko-monitor --headless; \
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

# A settings file or a store an older `make run` left in a build folder is
# the user's: the clean stops and names it instead of deleting it.
clean:
	@for d in $(BUILD) $(BUILD_WIN) $(BUILD_SANITIZE) $(BUILD_TSAN) $(BUILD_FUZZ); do for f in $(USER_FILES); do \
	  if [ -e "$$d/$$f" ]; then echo "make clean: $$d/$$f holds your settings or reports; move it (see README, Commands) or delete it yourself" >&2; exit 1; fi; \
	done; done
	rm -rf $(BUILD) $(BUILD_WIN) $(BUILD_SANITIZE) $(BUILD_TSAN) $(BUILD_FUZZ) dist
