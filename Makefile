# Convenience front end over the CMake presets, scripts and workflows; the
# build logic itself lives in CMake.  A target with a line in
# .ci/packages.txt first installs the packages of that line that are
# missing; `make` alone builds and installs nothing.  `make help` lists the
# targets from their `##` comments.
WORD ?= abcdef
PREFIX ?= /usr/local
DESTDIR ?=
# CTest runs as many tests at once as there are cores, in every suite a
# target runs (tests that must run alone say so: tests/CMakeLists.txt).
export CTEST_PARALLEL_LEVEL ?= $(shell nproc 2>/dev/null || echo 1)

RELEASE_BUILD = cmake --preset release && cmake --build --preset release

.PHONY: all help demo test check lint install uninstall sanitize coverage windows fuzz bench package clean

all: ## build the release (build/release), installing no packages
	$(RELEASE_BUILD)

help: ## list the targets
	@sed -n 's/^\([a-z]*\):.*## \(.*\)/  make \1\t\2/p' $(MAKEFILE_LIST) | expand -t 18

# WORD reaches cmake/Demo.cmake through the environment, unexpanded, so
# that any text (quotes, spaces, $) is passed as it is written.
demo: export WORDKIT_DEMO_WORD := $(value WORD)
demo: ## build the release, run lexiloom on WORD (abcdef) and the example host
	.ci/install-packages demo
	$(RELEASE_BUILD)
	cmake -D "BUILD_DIR=$(CURDIR)/build/release" -P cmake/Demo.cmake

# The reasons of skipped tests are only in CTest's log: they are shown
# after the summary, whether or not the suite passed.
test: ## build build/dev and run the whole test suite
	.ci/install-packages test
	cmake --workflow --preset dev; status=$$?; \
	  cmake -D BUILD_DIR=build/dev -P cmake/SkippedTests.cmake; exit $$status

check: test ## the same as make test

# clang-tidy reads each file with its build's command, so the builds whose
# commands it takes are configured (not built) first: see cmake/Lint.cmake.
lint: ## clang-tidy over lexiloom/ and dicecup/, their Linux and Windows files
	.ci/install-packages lint
	cmake --preset dev >/dev/null
	cmake --preset windows-x86_64 >/dev/null
	cmake -P cmake/Lint.cmake

# make uninstall removes the files of CMake's list of what the last install
# put, kept apart from the one that make package's cpack writes over.
INSTALLED = build/release/make-install-manifest.txt

install: all ## install the release under PREFIX, /usr/local: needs root (sudo make install); for you alone, PREFIX=$HOME/.local
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"
	cp build/release/install_manifest.txt $(INSTALLED)

uninstall: ## remove what the last make install put (give it the same PREFIX)
	cmake -D "MANIFEST=$(INSTALLED)" -D "PREFIX=$(PREFIX)" -D "DESTDIR=$(DESTDIR)" -P cmake/Uninstall.cmake

sanitize: ## the test suite built by clang with ASan and UBSan
	.ci/install-packages sanitize
	cmake --workflow --preset sanitize

# The 64-bit Windows suite under wine, then the Linux suite, each on a
# build that counts lines and branches; the report of lexiloom/ and
# dicecup/ merges both and goes to build/coverage/coverage/index.html.
coverage: ## line and branch coverage of the Linux and 64-bit Windows suites
	.ci/install-packages coverage
	cmake --workflow --preset coverage-windows
	cmake --workflow --preset coverage

# Last, one line for each suite that did not run for want of a wine.
windows: ## both Windows cross builds, their tests under wine
	.ci/install-packages windows
	cmake --workflow --preset windows-i686
	cmake --workflow --preset windows-x86_64
	@cmake -D "BUILD_DIRS=build/windows-x86_64;build/windows-i686" -P cmake/WineSuites.cmake

package: ## the .deb, .tar.gz and source tarball in build/release/packages
	.ci/install-packages package
	$(RELEASE_BUILD)
	cmake -D OUTPUT=build/release/packages -D BUILD_DIRS=build/release -P packaging/MakePackages.cmake

clean: ## remove build/
	rm -rf build

# Every fuzzer for FUZZ_SECONDS (default 60); all it writes is in
# build/fuzz/fuzz/runs/.
fuzz: ## every fuzzer for FUZZ_SECONDS (60) from its seed corpus
	.ci/install-packages fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz --target fuzz-run

bench: ## the benchmarks and their targets
	.ci/install-packages bench
	cmake --workflow --preset bench
