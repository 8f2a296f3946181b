#!/bin/sh
# An agenda of 50 WWW steps, each a small page over https from nginx
# (tests/servers/web-server.sh), run by the program in batch mode without a
# display, against curl fetching the same 50 pages in one invocation (URL
# globbing), the same certificate check. Both keep one connection to the
# host for all 50 pages. Every time includes starting the process; the
# medians of the rounds are compared.
#   bench/https_pages.sh [ROUNDS]     (run as root: the server uses port 443)
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-5}
pages=50
net=127.253.0
site=$net.2
work=/tmp/tvl-https-pages-bench
out=/dev/shm/tvl-https-pages-bench

. bench/program-dir.sh
build_program

mkdir -p $out
trap 'tests/servers/web-server.sh stop $work; rm -rf $out' EXIT
tests/servers/web-server.sh start $work $site

# A program directory of its own, with the test authority in certs/.
program=$out/program
make_program_dir $program $out
mkdir -p $program/certs
cp $work/tls/ca.crt $program/certs/
agenda() {
  printf '[Agendas]\nAgenda0=Pages\n[Pages]\n'
  i=0
  while [ $i -lt $pages ]; do
    printf 'Step%d=https://%s,WWW,/index.html,%s/tavrolin/p%d.html\n' $i $site $out $i
    i=$((i + 1))
  done
}

now() { date +%s.%N; }
check() { # directory
  [ "$(ls "$1" | wc -l)" = $pages ] && cmp -s "$1/p1.html" $work/main/index.html ||
    { echo "$1: the pages did not all arrive" >&2; exit 1; }
}

echo "round  curl s  tavrolin s"
for round in $(seq "$rounds"); do
  rm -rf $out/curl $out/tavrolin
  mkdir $out/curl $out/tavrolin
  agenda > $program/tavrolin.ini
  start=$(now)
  curl -s --cacert $work/tls/ca.crt -o "$out/curl/p#1.html" \
    "https://$site/index.html?[1-$pages]"
  middle=$(now)
  DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= $program/tavrolin Pages >/dev/null 2>&1
  end=$(now)
  check $out/curl
  check $out/tavrolin
  awk -v r="$round" -v s="$start" -v m="$middle" -v e="$end" \
    'BEGIN { printf "%5d  %6.3f  %10.3f\n", r, m - s, e - m }' | tee -a $out/table
done
median() { # column
  awk -v c="$1" '{ print $c }' $out/table | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }'
}
awk -v c="$(median 2)" -v t="$(median 3)" \
  'BEGIN { printf "median curl %.3f s, tavrolin %.3f s: ratio %.2f\n", c, t, t / c }'
