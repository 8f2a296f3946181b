#!/bin/sh
# 1 GiB over FTPS from vsftpd (NET.7 of tests/servers/ftp-servers.sh: TLS
# required, the session reused on the data connection), fetched by the
# program in batch mode (one Download step of an ftps:// site) in active and
# in passive mode, alternately with curl --ssl-reqd: the same server, the
# same certificate check, both writing into /dev/shm. curl runs in passive
# mode only: Debian 12's curl 7.88 never starts TLS on an accepted data
# connection, so its active transfers stall until the server gives up.
#   bench/ftps_download.sh [ROUNDS]     (run as root: the server uses port 21)
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-3}
net=127.254.0
site=$net.7
work=/tmp/tvl-ftps-bench
out=/dev/shm/tvl-ftps-bench
size=1073741824

. bench/program-dir.sh
build_program

mkdir -p $work $out
trap 'tests/servers/ftp-servers.sh stop $work; rm -rf $out $work' EXIT
BIG=$size tests/servers/ftp-servers.sh start $work $net
cat $work/root/big.bin > /dev/null # into the page cache before the first round

# A program directory of its own: the program, its options and the test
# authority in certs/.
program=$out/program
make_program_dir $program $out/downloads
mkdir -p $program/certs $out/downloads
cp $work/tls/ca.crt $program/certs/

now() { date +%s.%N; }
same() { cmp -s $work/root/big.bin "$1" || { echo "$1 differs from the served file" >&2; exit 1; }; }

# The program's time includes its start, the connection and the login; the
# log's "Received ... in S secs" line gives the transfer's own.
curl_fetch() { # the seconds curl takes
  rm -f $out/curl.bin
  start=$(now)
  curl -s --ssl-reqd --cacert $work/tls/ca.crt --ftp-pasv -o $out/curl.bin ftp://$site/big.bin
  echo "$(now) - $start" | bc
  same $out/curl.bin
  rm -f $out/curl.bin
}
tavrolin_fetch() { # mode: the seconds the program takes, and the transfer's own
  rm -f $out/downloads/* $program/tavrolin.log $program/tavrolin.RCF
  printf '[General]\nTransfer Mode=%s\n[Agendas]\nAgenda0=Big\n[Big]\nStep0=ftps://%s,Download,/,big.bin\n' \
    $1 $site > $program/tavrolin.ini
  start=$(now)
  DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= $program/tavrolin Big >/dev/null 2>&1
  echo "$(now) - $start" | bc
  same $out/downloads/big.bin
  sed -n 's/.*Received [0-9]* bytes in \([0-9.]*\) secs.*/\1/p' $program/tavrolin.log
}

echo "round  mode     curl MB/s  tavrolin MB/s  ratio  transfer alone MB/s"
for round in $(seq "$rounds"); do
  for mode in Active Passive; do
    curl_s=$(curl_fetch)
    tavrolin_s=$(tavrolin_fetch $mode) # not within set: a failed check must end the run
    set -- $tavrolin_s
    echo "$round $mode $curl_s $1 $2" | awk '{ printf "%5d  %-7s  %9.0f  %13.0f  %5.2f  %19.0f\n",
      $1, $2, 1024 / $3, 1024 / $4, $3 / $4, 1024 / $5 }'
  done
done
