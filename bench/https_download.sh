#!/bin/sh
# A 1 GiB page over https from nginx (tests/servers/web-server.sh), fetched
# by the program in batch mode (one WWW step) alternately with curl, the
# same server, the same certificate check, both writing into /dev/shm.
#   bench/https_download.sh [ROUNDS [http]]   (run as root: the server uses ports 80 and 443)
# With "http", the same page over plain HTTP, to tell TLS's share.
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-3}
scheme=${2:-https}
net=127.253.0
site=$net.2
work=/tmp/tvl-https-bench
out=/dev/shm/tvl-https-bench

. bench/program-dir.sh
build_program

mkdir -p $out
trap 'tests/servers/web-server.sh stop $work; rm -rf $out' EXIT
tests/servers/web-server.sh start $work $site
# The page lies in memory too, so the disk is not what is measured.
head -c 1073741824 /dev/urandom > $out/big.bin
chmod a+r $out $out/big.bin
ln -s $out/big.bin $work/main/big.bin

# A program directory of its own: the program, its options and the test
# authority in certs/.
program=$out/program
make_program_dir $program $out
mkdir -p $program/certs
cp $work/tls/ca.crt $program/certs/
printf '[Agendas]\nAgenda0=Big\n[Big]\nStep0=%s://%s,WWW,/big.bin,%s/tavrolin.bin\n' \
  $scheme $site $out > $program/tavrolin.ini

now() { date +%s.%N; }
same() { cmp -s $out/big.bin "$1" || { echo "$1 differs from the page" >&2; exit 1; }; }

# The program's time includes its start; the log's "Received ... in S secs"
# line gives the transfer's own.
echo "round  curl MB/s  tavrolin MB/s  ratio  transfer alone MB/s"
for round in $(seq "$rounds"); do
  rm -f $out/curl.bin $out/tavrolin.bin $program/tavrolin.log
  start=$(now)
  curl -s --cacert $work/tls/ca.crt -o $out/curl.bin $scheme://$site/big.bin
  curl_s=$(echo "$(now) - $start" | bc)
  same $out/curl.bin
  rm -f $out/curl.bin
  start=$(now)
  DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= $program/tavrolin Big >/dev/null 2>&1
  tvl_s=$(echo "$(now) - $start" | bc)
  same $out/tavrolin.bin
  transfer_s=$(sed -n 's/.*Received [0-9]* bytes in \([0-9.]*\) secs.*/\1/p' $program/tavrolin.log)
  echo "$round $curl_s $tvl_s $transfer_s" | awk '{ printf "%5d  %9.0f  %13.0f  %5.2f  %19.0f\n", $1,
    1024 / $2, 1024 / $3, $2 / $3, 1024 / $4 }'
done
