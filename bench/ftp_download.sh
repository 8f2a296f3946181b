#!/bin/sh
# Downloads 1 GiB from vsftpd on loopback into a tmpfs, alternately with
# curl (the same mode, the same server, the same directory) and with the
# program's FTP client, which meanwhile runs a 10 ms window timer; each
# round measures active mode, then passive mode.
#   bench/ftp_download.sh [ROUNDS]     (run as root: the server uses port 21)
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-3}
build=${TVL_BENCH_BUILD:-build-bench}
net=127.251.0
work=/tmp/tvl-ftp-bench
out=/dev/shm/tvl-ftp-bench
size=1073741824

cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_TESTS=OFF -DTVL_BENCH=ON >/dev/null
cmake --build $build --target ftp_download_client -j2 >/dev/null
client="$build/bench/ftp_download_client bench/ftp_download.dlg $out/bench.log $net.2"

mkdir -p $work $out
trap 'tests/servers/ftp-servers.sh stop $work; rm -rf $out $work' EXIT
BIG=$size tests/servers/ftp-servers.sh start $work $net
cat $work/root/big.bin > /dev/null # into the page cache before the first round

echo "round  mode     curl MB/s  tavrolin MB/s  ratio  longest timer gap ms  peak RSS KiB"
for round in $(seq "$rounds"); do
  for mode in Active Passive; do
    if [ $mode = Active ]; then curl_mode="-P -"; else curl_mode="--ftp-pasv"; fi
    curl_rate=$(curl -s $curl_mode -o $out/curl.bin -w '%{speed_download}' ftp://$net.2/big.bin)
    rm -f $out/curl.bin
    set -- $($client big.bin $out/tavrolin.bin $mode)
    rm -f $out/tavrolin.bin
    [ "$1" = $size ] || { echo "short download: $1 bytes" >&2; exit 1; }
    awk -v r="$round" -v mode="$mode" -v c="$curl_rate" -v t="$3" -v g="$4" -v m="$5" \
      'BEGIN { printf "%5d  %-7s  %9.0f  %13.0f  %5.2f  %20.1f  %12d\n", r, mode, c/1e6, t/1e6, t/c, g, m }'
  done
done
# Memory does not follow the file's size: the same client on a 5 MB file.
set -- $($client five-mb.bin $out/small.bin Passive)
echo "peak RSS KiB for a 5 MB download: $5"
