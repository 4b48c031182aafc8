# The two commands of a fresh machine:
#   make run    builds korex when needed and starts it (needs only the
#               compiler and CMake)
#   make test   installs what the tests need (tools/packages.sh; as root,
#               otherwise it names the command), builds everything and passes
#               every test: the normal build, the sanitizer build (ASan +
#               UBSan) and a brief fuzzing run. A missing test library or
#               tool stops it; no part of the suite is left out.
#   make fuzz FUZZ_SECONDS=600   fuzzes every target for that long each
# and for installing:
#   make install [PREFIX=/usr/local] [DESTDIR=]   the programs, their files
#               and the manual pages under $(DESTDIR)$(PREFIX)
#   make package   a Debian package in build/ (installs under /usr)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4

.PHONY: all build run test test-deps test-normal test-sanitize test-fuzz fuzz-build fuzz bench install package clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKOREX_ALL_TESTS=OFF
	cmake --build build -j$(JOBS)

run:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKOREX_ALL_TESTS=OFF > /dev/null
	@cmake --build build -j$(JOBS) --target korex rastik vectik > /dev/null
	./build/korex

test: test-normal test-sanitize test-fuzz

test-deps:
	@tools/packages.sh ensure

test-normal: test-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKOREX_ALL_TESTS=ON
	cmake --build build -j$(JOBS)
	ctest --test-dir build --output-on-failure -j$(JOBS)

test-sanitize: test-deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOREX_SANITIZE=ON -DKOREX_BENCH=OFF -DKOREX_ALL_TESTS=ON
	cmake --build build-asan -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j$(JOBS)

fuzz-build:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOREX_FUZZ=ON -DKOREX_AREAS=fuzz
	cmake --build build-fuzz -j$(JOBS)

test-fuzz: test-deps fuzz-build
	ctest --test-dir build-fuzz --output-on-failure -j$(JOBS) -R '^fuzz\.'

# Every target for FUZZ_SECONDS, FUZZ_JOBS at a time; what a run finds is
# left in build-fuzz/findings/<target>/.
fuzz: fuzz-build
	tools/fuzz-all.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

package: build
	cd build && cpack -G DEB

bench: build
	@for b in build/bench_* build/*_bench; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

clean:
	rm -rf build build-asan build-fuzz
