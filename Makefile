# Two commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# ccache hits across clones in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run test build benchmarks bootstrap configure clean contract fuzz check-deep

bootstrap:
	@scripts/bootstrap

# scripts/bootstrap asks dpkg about every package it lists, which takes seconds; a build
# runs it again only when what it checks has changed: its list, the front end's lockfile,
# the installed packages (dpkg's status file) or the front end's installed packages.
BOOTSTRAP_STAMP := $(BUILD_DIR)/.bootstrap-stamp
$(BOOTSTRAP_STAMP): scripts/bootstrap web/package-lock.json $(wildcard /var/lib/dpkg/status) web/node_modules/.lock-stamp
	@scripts/bootstrap
	@mkdir -p $(BUILD_DIR) && touch $@
web/node_modules/.lock-stamp:
	@scripts/bootstrap

$(BUILD_DIR)/build.ninja: | $(BOOTSTRAP_STAMP)
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: $(BOOTSTRAP_STAMP) $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The main window; where no engine answers at the default socket, on a private one with
# sample containers (scripts/run).
run: build
	scripts/run $(BUILD_DIR)

# The benchmark programs (bench/) with the rest: they are outside `make build`, which
# would otherwise relink all of them after a one-file change.
benchmarks: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

# The benchmarks are built, not run, so they still compile: scripts/run-tests builds them beside
# the first suites, with the clang check.
test: build
	scripts/run-tests $(BUILD_DIR)

# Rewrites the front end's command names and types from the core's command table.
contract: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target command_contract
	$(BUILD_DIR)/command_contract web/src/commands/generated

# Every fuzz harness for FUZZ_SECONDS each (tests/fuzz/README.md); `make test` runs them briefly.
FUZZ_SECONDS ?= 300
fuzz: configure
	tests/fuzz/run $(FUZZ_SECONDS)

# The long checks, run before each stop: the tree built with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer and the unit tests run from that build, the runtime's shared
# pieces under ThreadSanitizer, and the fuzz harnesses for DEEP_FUZZ_SECONDS each. Figures in
# tests/fuzz/README.md.
DEEP_FUZZ_SECONDS ?= 1800
check-deep: configure
	JOBS=$(JOBS) scripts/clang-build
	JOBS=$(JOBS) scripts/sanitized-unit-tests
	cmake -S . -B build-tsan -G Ninja -DTARNOWICK_PCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build build-tsan -j $(JOBS) --target unit_tests
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure \
	  -R 'AsyncMutex|AsyncRwLock|Oneshot|Channel|CancellationRegistry|BytePipe|Runtime|RunBlocking'
	tests/fuzz/run $(DEEP_FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) build-fuzz build-asan build-tsan build-clang
