#!/bin/sh
# One agenda of 200 Download steps of 1 KB files from one vsftpd site, run by
# the program in batch mode without a display, in turn with curl fetching
# the same 200 files in one invocation and lftp's mget of them (the same
# server, the same directory), each in its fastest way: curl in active mode
# (its passive transfers from vsftpd wait 40 ms each for a delayed
# acknowledgement), lftp and the program passive. Every time includes
# starting the process. Targets: at most curl's time and 1.2 times lftp's
# (each tool's median over the rounds, the three taking turns at going
# first). The server's connections back to curl find their ports slowly
# while thousands of earlier connections wait in TIME-WAIT, so the rounds
# start once those are few.
#   bench/agenda_download.sh [ROUNDS]     (run as root: the server uses port 21)
#   21 rounds by default: on a shared machine a round's times move by a
#   third, and the medians of fewer rounds still move by a tenth.
#   MODE=Active runs the program in active mode (the Transfer Mode setting).
#   TVL_BENCH_BUILD=DIR picks the optimised build directory (build-bench).
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-21}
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
  printf '[General]\nTransfer Mode=%s\n' "${MODE:-Passive}"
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

# One run of each, timed; the file names the seconds.
run_curl() {
  curl -s -P - -o "$out/curl/f#1.bin" "ftp://$site/small/f[000-$(printf %03d $((files - 1)))].bin"
}
run_lftp() {
  lftp -c "set cmd:fail-exit yes; open ftp://$site;
           mget -O $out/lftp /small/*.bin" > /dev/null
}
run_tavrolin() {
  DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= $program/tavrolin Small \
    > /dev/null 2> $out/tavrolin.err
}
timed() { # tool
  start=$(now)
  run_$1
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }' > $out/$1.time
}

echo "round  curl s  lftp s  tavrolin s"
for round in $(seq "$rounds"); do
  rm -rf $out/curl $out/lftp $out/tavrolin
  mkdir $out/curl $out/lftp $out/tavrolin
  agenda > $program/tavrolin.ini
  rm -f $program/tavrolin.log $program/tavrolin.RCF
  # Each takes each place in turn: the machine's state drifts as the
  # connections of earlier runs wait out their TIME-WAIT.
  case $((round % 3)) in
  0) order="curl lftp tavrolin" ;;
  1) order="lftp tavrolin curl" ;;
  2) order="tavrolin curl lftp" ;;
  esac
  for tool in $order; do timed $tool; done

  check $out/curl
  check $out/lftp
  check $out/tavrolin
  grep -q "End:	File $last downloaded" $program/tavrolin.log ||
    { echo "the agenda did not finish" >&2; cat $out/tavrolin.err >&2; exit 1; }
  printf '%5d  %6s  %6s  %10s\n' "$round" "$(cat $out/curl.time)" "$(cat $out/lftp.time)" \
    "$(cat $out/tavrolin.time)" | tee -a $out/table
done
# Each tool's median time over the rounds; the program's against each peer's.
median() { # column
  awk -v c="$1" '{ print $c }' $out/table | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }'
}
compare() { # peer median bound
  awk -v p="$1" -v m="$2" -v t="$(median 4)" -v b="$3" 'BEGIN {
    printf "median %s %.3f s, tavrolin %.3f s: ratio %.2f, %s %.1f\n", p, m, t, t / m,
           t / m <= b ? "within the bound of" : "OVER the bound of", b }'
}
compare curl "$(median 2)" 1.0
compare lftp "$(median 3)" 1.2
