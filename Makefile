# The two ways in: `make run` builds and starts Tavrolin, `make test` builds
# and runs every test (normal and sanitizer builds). `make bench` runs the
# benchmarks in an optimised build; `make dist` builds the distribution
# folder build/dist that the setup program installs from. `make install`
# (PREFIX, DESTDIR) and `make uninstall` put the program in the system and
# take it out again.
.PHONY: run test build bench dist clean install uninstall

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

run:
	scripts/install-packages.sh run
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_TESTS=OFF
	cmake --build build -j $(JOBS)
	build/src/shell/tavrolin

test:
	scripts/install-packages.sh test
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

bench:
	scripts/install-packages.sh test
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_TESTS=OFF -DTVL_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	for b in build-bench/bench/*_bench; do $$b || exit 1; done

dist:
	scripts/install-packages.sh run
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_TESTS=OFF
	cmake --build build -j $(JOBS) --target dist
	@echo "The distribution is in build/dist: run build/dist/tvlsetup to install."

clean:
	rm -rf build build-test build-asan build-bench

install:
	scripts/install-packages.sh run
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_TESTS=OFF
	cmake --build build -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last install from this tree put in place.
uninstall:
	@test -f build/install_manifest.txt || { echo "nothing installed from this tree"; exit 1; }
	xargs -r -d '\n' rm -f < build/install_manifest.txt
	-rmdir "$(DESTDIR)$(PREFIX)/share/tavrolin/samples" "$(DESTDIR)$(PREFIX)/share/tavrolin" \
	  "$(DESTDIR)$(PREFIX)/share/doc/tavrolin" 2>/dev/null
