# The everyday commands. Each installs what the machine lacks first.
JOBS ?= $(shell nproc)

.PHONY: deps build test lint test-asan test-tsan release windows windows-release windows-check test-windows package fuzz bench run clean

deps:
	@scripts/install-deps.sh core

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

test: build
	@ctest --preset dev -j $(JOBS)

# The naming convention of CONTRIBUTING.md, over the Linux and the Windows-only
# sources (clang-tidy; about ten minutes on 2 cores).
lint: build
	@scripts/install-deps.sh windows lint
	@cmake --preset windows-test >/dev/null
	@scripts/check-naming.sh

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# tarnholt-launcher.exe and tarnholt-tool.exe, statically linked, the
# interface embedded: build/windows/ (development) and build/windows-release/.
windows:
	@scripts/install-deps.sh core windows
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS) --target tarnholt-launcher tarnholt-tool

windows-release:
	@scripts/install-deps.sh core windows
	@cmake --preset windows-release >/dev/null
	@cmake --build --preset windows-release -j $(JOBS) --target tarnholt-launcher tarnholt-tool

windows-check:
	@scripts/install-deps.sh windows
	@cmake --preset windows-check >/dev/null
	@cmake --build --preset windows-check -j $(JOBS)

# The Windows bodies of the platform layer, cross-compiled and run under Wine;
# the built launcher's resources; the Windows tool's preparation run against
# the demo network (which the Linux build provides); the launcher itself under
# Wine on a fake WebView2 runtime.
test-windows: build
	@scripts/install-deps.sh windows wine
	@cmake --preset windows-test >/dev/null
	@cmake --build --preset windows-test -j $(JOBS) --target test_windows tarnholt-tool tarnholt-launcher \
		tarnholt_fake_webview2 fake-webview2-installer test_fake_webview2
	@scripts/run-under-wine.sh build/windows-test build/windows-test/test_windows.exe
	@scripts/run-under-wine.sh build/windows-test build/windows-test/test_fake_webview2.exe
	@tests/windows/resources/check_windows_resources.py build/windows-test/tarnholt-launcher.exe
	@tests/windows/resources/check_windows_resources_test.py build/windows-test/tarnholt-launcher.exe \
		build/windows-test/tarnholt-tool.exe
	@scripts/windows-prepare-check.sh build/windows-test build/dev
	@tests/windows/launcher_under_wine.py build/windows-test

# The release packages in dist/, from build/release and build/windows-release:
# tarnholt-launcher-linux-amd64.tar.gz (the launcher, its icons, menu entry and
# install.sh), the Linux program alone and tarnholt-launcher.exe, with their
# sizes and MD5s (dist/MD5SUMS). The version is the one in VERSION.
package:
	@scripts/install-deps.sh core windows
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target package-linux
	@cmake --preset windows-release >/dev/null
	@cmake --build --preset windows-release -j $(JOBS) --target tarnholt-launcher
	@scripts/dist.sh build/release build/windows-release dist

# Each target runs FUZZ_SECONDS on its own corpus folder under build/fuzz.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

# The preparation run against curl, md5sum and a stat walk on a synthetic
# 1.5 GiB client; a release build is measured (see bench/README.md).
bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target tarnholt-tool -j $(JOBS)
	@TARNHOLT_TOOL=build/release/tarnholt-tool bench/run.sh

run: build
	@scripts/run-demo.sh build/dev

clean:
	rm -rf build dist
