#!/bin/sh
# A Refresh of a directory of 100,000 entries on one vsftpd site, run by the
# program in batch mode without a display (fetching the listing and storing
# it in the file list table), in turn with curl fetching the same LIST into
# a file (the same server, both writing into /dev/shm; curl in active mode,
# its fastest with vsftpd, the program passive, its default). Both
# times include starting the process. Round 0 stores the directory into an
# empty table; the rounds after it refresh it again, as a nightly agenda
# does, replacing what the table holds. Target: the median of those rounds
# at most 1.4 times curl's.
#   bench/refresh_listing.sh [ROUNDS]     (run as root: the server uses port 21)
#   TVL_BENCH_BUILD=DIR picks the optimised build directory (build-bench).
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-5}
entries=100000
net=127.244.0
work=/tmp/tvl-refresh-bench
out=/dev/shm/tvl-refresh-bench
site=$net.2

. bench/program-dir.sh
build_program

mkdir -p $work $out
trap 'tests/servers/ftp-servers.sh stop $work; rm -rf $out $work' EXIT
tests/servers/ftp-servers.sh start $work $net
# The served directory: files of a few sizes, every twentieth a directory.
/usr/bin/python3 - $work/root/many $entries <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
for i in range(count):
    path = os.path.join(root, 'entry%06d.tar.gz' % i)
    if i % 20 == 0:
        os.mkdir(path)
    else:
        with open(path, 'wb') as f:
            f.truncate(i % 5000)
EOF
chmod -R a+rX $work/root/many
ls -l $work/root/many > /dev/null # into the cache before the first round

# A program directory of its own: the program, its agenda and its options.
program=$out/program
make_program_dir $program $out

now() { date +%s.%N; }

echo "round  curl s  tavrolin s  ratio"
rm -f $program/tvldb.db*
for round in $(seq 0 "$rounds"); do
  printf '[Agendas]\nAgenda0=Many\n[Many]\nStep0=%s,Refresh,/many\n' $site > $program/tavrolin.ini
  rm -f $program/tavrolin.log $out/curl.txt

  start=$(now)
  curl -sS -P - -o $out/curl.txt "ftp://$site/many/"
  middle=$(now)
  DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= TMP=$out $program/tavrolin Many \
    > /dev/null 2> $out/tavrolin.err
  end=$(now)

  lines=$(grep -c entry $out/curl.txt)
  stored=$(sqlite3 $program/tvldb.db "SELECT count(*) FROM records WHERE Dir = '/many'")
  [ "$lines" = $entries ] && [ "$stored" = $entries ] ||
    { echo "curl listed $lines, the table holds $stored of $entries" >&2; cat $out/tavrolin.err >&2; exit 1; }
  line=$(awk -v r="$round" -v s="$start" -v m="$middle" -v e="$end" \
    'BEGIN { printf "%5d  %6.3f  %10.3f  %5.2f", r, m - s, e - m, (e - m) / (m - s) }')
  if [ "$round" = 0 ]; then
    echo "$line   (into an empty table)"
  else
    echo "$line" | tee -a $out/table
  fi
done
awk '{ print $4 }' $out/table | sort -n |
  awk '{ r[NR] = $1 } END { m = r[int((NR + 1) / 2)];
        printf "median ratio %.2f: %s\n", m, m <= 1.4 ? "within the bound of 1.4" : "OVER the bound of 1.4" }'
