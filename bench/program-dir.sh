# Sourced by the benchmark scripts that run the whole program: builds it
# optimised and gives it a program directory of its own.
#   build_program            builds tavrolin in $build (TVL_BENCH_BUILD, or
#                            build-bench)
#   make_program_dir DIR DOWNLOADS
#                            DIR holds the program and its options, which send
#                            downloads to DOWNLOADS
# The scripts run the program as cron does, without a display: the display
# variables are set empty on its command line, so no wrapper process (env)
# is part of the time measured.
build=${TVL_BENCH_BUILD:-build-bench}

build_program() {
  scripts/install-packages.sh bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_TESTS=OFF -DTVL_BENCH=ON >/dev/null
  cmake --build "$build" --target tavrolin -j2 >/dev/null
}

# The configuration file's layout: four texts of 64 bytes, the download
# directory in 260, eight 16-bit numbers, every byte scrambled with 0xA7.
make_program_dir() { # dir downloads
  mkdir -p "$1"
  cp "$build/src/shell/tavrolin" "$1/"
  /usr/bin/python3 - "$1/tavrolin.cfg" "$2" <<'PY'
import struct, sys
record = struct.pack('<64s64s64s64s260s8h', b'bench', b'example.org', b'127.0.0.1',
                     b'127.0.0.1', sys.argv[2].encode(), 0, 0, 0, 0, 20, 0, 0, 0)
open(sys.argv[1], 'wb').write(bytes(b ^ 0xA7 for b in record))
PY
}
