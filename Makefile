# Top-level commands. Each installs what is missing first.
JOBS ?= $(shell nproc)
TEST_DIR ?= build/test
REL_DIR ?= build/release
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
TSAN_DIR ?= build/tsan

DEPS_PURPOSES = run deb test tsan fuzz bench format

.PHONY: all deps $(addprefix deps-,$(DEPS_PURPOSES)) test bench run run-explorer build deb clean format \
  format-check fuzz tsan install-desktop uninstall-desktop

all: build

# Each command installs only what it needs (scripts/install-deps says what that is);
# make deps installs everything.
deps:
	@scripts/install-deps all

$(addprefix deps-,$(DEPS_PURPOSES)): deps-%:
	@scripts/install-deps $*

$(TEST_DIR)/build.ninja: | deps-test
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_WERROR=ON -DQX_BUILD_BENCH=OFF

# The optimised build: the programs (run, deb) and, once make bench has asked
# for them, the figures. Its tests are left to the test build. It is compiled
# and linked as Debian builds its packages, with the hardening flags of
# dpkg-buildflags (without their -g: the package's programs are stripped);
# their -ffile-prefix-map keeps the checkout's path out of the programs.
$(REL_DIR)/build.ninja: | deps-run
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g; \
	cppflags="$$(dpkg-buildflags --get CPPFLAGS)"; \
	CFLAGS="$$cppflags $$(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$$cppflags $$(dpkg-buildflags --get CXXFLAGS)" \
	  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=OFF

# The times a build and the package embed (Qt's resource compiler keeps the
# files' times, the package its files'): the last commit's, so that one commit
# gives the same bytes wherever and whenever it is built
# (scripts/check-reproducible shows it). Outside a git checkout, the clock's.
QX_COMMIT_TIME := $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(QX_COMMIT_TIME),)
build deb: export SOURCE_DATE_EPOCH ?= $(QX_COMMIT_TIME)
endif

# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every CTest test.
test: deps-test $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The fuzz targets of tests/fuzz with clang's libFuzzer, each for FUZZ_SECONDS,
# FUZZ_JOBS at a time; what they find is kept under tests/fuzz/regressions/,
# which make test replays.
$(FUZZ_DIR)/build.ninja: | deps-fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQX_FUZZ=ON

fuzz: deps-fuzz $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) --target qx_fuzzers -j $(JOBS)
	scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Every test of the CTest label "thread" (tests/CMakeLists.txt: each suite that
# starts an emulation thread, every main window among them, and those that run
# threads of their own) under ThreadSanitizer; a report fails the test. The
# reports that come from Qt's own locking are suppressed in tests/tsan.supp.
# die_after_fork=0: QProcess starts its child with clone(CLONE_VM|CLONE_VFORK),
# and ThreadSanitizer's fork handler, run in the shared address space, then
# takes the parent for a forked child and would end it at its next thread.
$(TSAN_DIR)/build.ninja: | deps-tsan
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_TSAN=ON -DQX_BUILD_BENCH=OFF

tsan: deps-tsan $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) --target qxcore_tests qx_frontend_tests qxplatform_tests -j $(JOBS)
	cd $(TSAN_DIR) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) -L '^thread$$'

build: deps-run $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS)

bench: deps-bench $(REL_DIR)/build.ninja
	cmake -S . -B $(REL_DIR) -DQX_BUILD_BENCH=ON
	cmake --build $(REL_DIR) -j $(JOBS)
	$(REL_DIR)/bench/qx_figures
	@if [ -x $(REL_DIR)/bench/qx_microbench ]; then $(REL_DIR)/bench/qx_microbench --benchmark_min_time=0.2; fi

# The emulator as a portable copy in $(REL_DIR)/frontend; an empty ROM folder
# first gets the project's demo ROM set (scripts/run-emulator says so).
run: build
	@scripts/run-emulator $(REL_DIR)

run-explorer: build
	$(REL_DIR)/explorer/qxde

# The Debian package of the optimised build, build/qx_<version>_<arch>.deb
# (installed with: sudo apt install ./build/qx_*.deb), judged by lintian: an
# error fails, warnings are shown.
deb: deps-deb build
	rm -f build/qx_*.deb $(REL_DIR)/qx_*.deb
	cd $(REL_DIR) && cpack -G DEB
	cp $(REL_DIR)/qx_*.deb build/
	lintian --fail-on error --display-info build/qx_*.deb

# The emulator's file types, its desktop entry (running the built program) and
# icons in the user's data folder (XDG_DATA_HOME, else ~/.local/share); the
# choices of default programs are left alone. Uninstalling removes what was written.
install-desktop: build
	$(REL_DIR)/frontend/qx --install-desktop

uninstall-desktop: build
	$(REL_DIR)/frontend/qx --uninstall-desktop

# The tree's C++ files through clang-format (.clang-format); the check changes nothing.
FORMAT_FILES = git ls-files '*.h' '*.cpp'
format: deps-format
	$(FORMAT_FILES) | xargs clang-format -i

format-check: deps-format
	$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

# Refused while anything is mounted below build/ (a chroot's /proc or /dev left
# by a killed script): rm would go on into the host's files.
clean:
	@mounted=$$(top="$$(printf '%s' "$(CURDIR)/build" | sed 's/ /\\040/g')" \
	  awk '$$2 == ENVIRON["top"] || index($$2, ENVIRON["top"] "/") == 1 { print $$2 }' /proc/self/mounts); \
	if [ -n "$$mounted" ]; then \
	  echo "make clean: mounted below build/, unmount first (umount -R): $$mounted" >&2; exit 1; fi
	rm -rf build
