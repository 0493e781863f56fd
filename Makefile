# Top-level commands. Each installs what is missing first.
JOBS ?= $(shell nproc)
TEST_DIR ?= build/test
REL_DIR ?= build/release

.PHONY: all deps test bench run run-explorer build clean format format-check install-desktop uninstall-desktop

all: build

deps:
	@scripts/install-deps

$(TEST_DIR)/build.ninja: | deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_WERROR=ON -DQX_BUILD_BENCH=OFF

$(REL_DIR)/build.ninja: | deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_BENCH=ON

# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every CTest test.
test: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

build: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS)

bench: build
	$(REL_DIR)/bench/qx_figures
	@if [ -x $(REL_DIR)/bench/qx_microbench ]; then $(REL_DIR)/bench/qx_microbench --benchmark_min_time=0.2; fi

run: build
	@if [ -x $(REL_DIR)/frontend/qx ]; then cd $(REL_DIR)/frontend && ./qx; \
	else echo "$(REL_DIR)/frontend/qx was not built (the build was configured with QX_BUILD_GUI=OFF)."; fi

run-explorer: build
	$(REL_DIR)/explorer/qxde

# The emulator's file types, its desktop entry (running the built program) and
# icons in the user's data folder (XDG_DATA_HOME, else ~/.local/share); the
# choices of default programs are left alone. Uninstalling removes what was written.
install-desktop: build
	$(REL_DIR)/frontend/qx --install-desktop

uninstall-desktop: build
	$(REL_DIR)/frontend/qx --uninstall-desktop

# The tree's C++ files through clang-format (.clang-format); the check changes nothing.
FORMAT_FILES = git ls-files '*.h' '*.cpp'
format: deps
	$(FORMAT_FILES) | xargs clang-format -i

format-check: deps
	$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

clean:
	rm -rf build
