# Two commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# ccache hits across clones in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run test build bootstrap configure clean contract

bootstrap:
	@scripts/bootstrap

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: bootstrap $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/tarnowick

test: build
	scripts/run-tests $(BUILD_DIR)

# Rewrites the front end's command names and types from the core's command table.
contract: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target command_contract
	$(BUILD_DIR)/command_contract web/src/commands/generated

clean:
	rm -rf $(BUILD_DIR)
