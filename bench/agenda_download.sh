#!/bin/sh
# One agenda of 200 Download steps of 1 KB files from one vsftpd site, run by
# the program in batch mode without a display, in turn with curl fetching
# the same 200 files in one invocation and lftp's mget of them (the same
# server, the same directory), each in its fastest way: curl in active mode
# (its passive transfers from vsftpd wait 40 ms each for a delayed
# acknowledgement), lftp and the program passive. Every time includes
# starting the process. Targets: at most curl's time and 1.2 times lftp's
# (medians). The server's connections back to curl find their ports slowly
# while thousands of earlier connections wait in TIME-WAIT, so the rounds
# start once those are few.
#   bench/agenda_download.sh [ROUNDS]     (run as root: the server uses port 21)
#   TVL_BENCH_BUILD=DIR picks the optimised build directory (build-bench).
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-5}
files=200
net=127.252.0
work=/tmp/tvl-agenda-bench
out=/dev/shm/tvl-agenda-bench
site=$net.2

. bench/program-dir.sh
build_program

mkdir -p $work $out
trap 'tests/servers/ftp-servers.sh stop $work; rm -rf $out $work' EXIT
SMALL=$files tests/servers/ftp-servers.sh start $work $net
cat $work/root/small/* > /dev/null # into the page cache before the first round

# A program directory of its own: the program, its agenda and its options.
program=$out/program
make_program_dir $program $out/tavrolin
agenda() {
  printf '[Agendas]\nAgenda0=Small\n[Small]\n'
  i=0
  while [ $i -lt $files ]; do
    printf 'Step%d=%s,Download,/small,f%03d.bin\n' $i $site $i
    i=$((i + 1))
  done
}

now() { date +%s.%N; }

# Every file arrived whole, and nothing else.
check() { # directory
  count=$(find "$1" -type f -size 1024c | wc -l)
  [ "$count" = $files ] && [ "$(ls "$1" | wc -l)" = $files ] ||
    { echo "$1: $count of $files files" >&2; exit 1; }
}

waiting=0
while [ "$(ss -tan state time-wait | wc -l)" -gt 2000 ] && [ $waiting -lt 90 ]; do
  [ $waiting = 0 ] && echo "waiting for the connections in TIME-WAIT to expire"
  sleep 5
  waiting=$((waiting + 5))
done

last=$(printf 'f%03d.bin' $((files - 1)))
echo "round  curl s  lftp s  tavrolin s  /curl  /lftp"
for round in $(seq "$rounds"); do
  rm -rf $out/curl $out/lftp $out/tavrolin
  mkdir $out/curl $out/lftp $out/tavrolin
  agenda > $program/tavrolin.ini
  rm -f $program/tavrolin.log $program/tavrolin.RCF

  start=$(now)
  curl -s -P - -o "$out/curl/f#1.bin" "ftp://$site/small/f[000-$(printf %03d $((files - 1)))].bin"
  middle=$(now)
  lftp -c "set cmd:fail-exit yes; open ftp://$site;
           mget -O $out/lftp /small/*.bin" > /dev/null
  third=$(now)
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $program/tavrolin Small \
    > /dev/null 2> $out/tavrolin.err
  end=$(now)

  check $out/curl
  check $out/lftp
  check $out/tavrolin
  grep -q "End:	File $last downloaded" $program/tavrolin.log ||
    { echo "the agenda did not finish" >&2; cat $out/tavrolin.err >&2; exit 1; }
  awk -v r="$round" -v s="$start" -v m="$middle" -v l="$third" -v e="$end" \
    'BEGIN { printf "%5d  %6.3f  %6.3f  %10.3f  %5.2f  %5.2f\n", r, m - s, l - m, e - l,
             (e - l) / (m - s), (e - l) / (l - m) }' |
    tee -a $out/table
done
median() { # column bound peer
  awk -v c="$1" '{ print $c }' $out/table | sort -n |
    awk -v b="$2" -v p="$3" '{ r[NR] = $1 } END { m = r[int((NR + 1) / 2)];
      printf "median ratio to %s %.2f: %s %.1f\n", p, m, m <= b ? "within the bound of" : "OVER the bound of", b }'
}
median 5 1.0 curl
median 6 1.2 lftp
