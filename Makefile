# The two commands of a fresh machine:
#   make run    builds korex when needed and starts it
#   make test   builds everything and passes every test: the normal build,
#               the sanitizer build (ASan + UBSan) and a brief fuzzing run
# and for installing:
#   make install [PREFIX=/usr/local] [DESTDIR=]   the programs, their files
#               and the manual pages under $(DESTDIR)$(PREFIX)
#   make package   a Debian package in build/ (installs under /usr)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all build run test test-normal test-sanitize test-fuzz bench install package clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j$(JOBS)

run:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
	@cmake --build build -j$(JOBS) --target korex rastik vectik > /dev/null
	./build/korex

test: test-normal test-sanitize test-fuzz

test-normal: build
	ctest --test-dir build --output-on-failure -j$(JOBS)

test-sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOREX_SANITIZE=ON -DKOREX_BENCH=OFF
	cmake --build build-asan -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j$(JOBS)

test-fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOREX_FUZZ=ON -DKOREX_AREAS=fuzz
	cmake --build build-fuzz -j$(JOBS)
	ctest --test-dir build-fuzz --output-on-failure -j$(JOBS) -R '^fuzz\.'

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

package: build
	cd build && cpack -G DEB

bench: build
	@for b in build/bench_* build/*_bench; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

clean:
	rm -rf build build-asan build-fuzz
