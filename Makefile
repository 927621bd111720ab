# Convenience front end: every target only runs CMake presets; the build
# logic itself lives in CMake.  A target with a line in .ci/packages.txt
# first installs the packages of that line that are missing.
WORD ?= abcdef

.PHONY: all demo test sanitize coverage windows fuzz bench package clean

# The release build needs what the demo line lists.
all:
	.ci/install-packages demo
	cmake --preset release
	cmake --build --preset release

# WORD reaches cmake/Demo.cmake through the environment, unexpanded, so
# that any text (quotes, spaces, $) is passed as it is written.
demo: export WORDKIT_DEMO_WORD := $(value WORD)
demo: all
	cmake -D "BUILD_DIR=$(CURDIR)/build/release" -P cmake/Demo.cmake

test:
	.ci/install-packages test
	cmake --workflow --preset dev

sanitize:
	.ci/install-packages sanitize
	cmake --workflow --preset sanitize

# The 64-bit Windows suite under wine, then the Linux suite, each on a
# build that counts lines and branches; the report of lexiloom/ and
# dicecup/ merges both and goes to build/coverage/coverage/index.html.
coverage:
	.ci/install-packages coverage
	cmake --workflow --preset coverage-windows
	cmake --workflow --preset coverage

windows:
	.ci/install-packages windows
	cmake --workflow --preset windows-i686
	cmake --workflow --preset windows-x86_64

package: all
	.ci/install-packages package
	cmake -D OUTPUT=build/release/packages -D BUILD_DIRS=build/release -P packaging/MakePackages.cmake

clean:
	rm -rf build

# Every fuzzer for FUZZ_SECONDS (default 60); all it writes is in
# build/fuzz/fuzz/runs/.
fuzz:
	.ci/install-packages fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz --target fuzz-run

bench:
	.ci/install-packages bench
	cmake --workflow --preset bench
