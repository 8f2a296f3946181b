#!/bin/sh
# 1 GiB over SFTP from OpenSSH's sshd (tests/servers/sshd-server.sh, key
# login), fetched by the program in batch mode (one Download step of an
# sftp:// site), alternately with OpenSSH's own sftp in batch mode and with
# curl sftp://, all three writing into /dev/shm. Then the program's peak
# memory for a 5 MB and the 1 GiB file.
#   bench/sftp_download.sh [ROUNDS]     (run as root: the server makes users)
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-3}
net=127.253.0
host=$net.2
work=/tmp/tvl-sftp-bench
out=/dev/shm/tvl-sftp-bench
size=1073741824
user=tvlk253

. bench/program-dir.sh
build_program
command -v /usr/bin/time >/dev/null || apt-get install -y -qq time >/dev/null

mkdir -p $out
[ -n "${TVL_KEEP:-}" ] || trap 'tests/servers/sshd-server.sh stop $work; rm -rf $out $work' EXIT
tests/servers/sshd-server.sh start $work $net
head -c $size /dev/urandom > $work/files/big.bin
head -c 5000000 /dev/urandom > $work/files/small.bin
chmod 644 $work/files/*.bin

# The user's ~/.ssh, shared by the three clients: the server's key known,
# the test key to log in with.
home=$out/home
mkdir -p $home/.ssh
cp $work/known_host $home/.ssh/known_hosts
cp $work/client/id_ed25519 $work/client/id_ed25519.pub $home/.ssh/
chmod 600 $home/.ssh/id_ed25519

program=$out/program
make_program_dir $program $out/downloads
mkdir -p $out/downloads

now() { date +%s.%N; }
same() { cmp -s $work/files/big.bin "$1" || { echo "$1 differs from the served file" >&2; exit 1; }; }

sftp_fetch() {
  rm -f $out/sftp.bin
  start=$(now)
  echo "get big.bin $out/sftp.bin" | HOME=$home sftp -q -b - -P 2222 \
    -o UserKnownHostsFile=$home/.ssh/known_hosts -i $home/.ssh/id_ed25519 $user@$host >/dev/null
  echo "$(now) - $start" | bc
  same $out/sftp.bin
  rm -f $out/sftp.bin
}
curl_fetch() {
  rm -f $out/curl.bin
  start=$(now)
  HOME=$home curl -s --key $home/.ssh/id_ed25519 --pubkey $home/.ssh/id_ed25519.pub \
    -o $out/curl.bin "sftp://$user@$host:2222/~/big.bin"
  echo "$(now) - $start" | bc
  same $out/curl.bin
  rm -f $out/curl.bin
}
# name: the seconds the program takes and its peak memory in KiB.
tavrolin_fetch() {
  rm -f $out/downloads/* $program/tavrolin.log $program/tavrolin.RCF
  printf '[Agendas]\nAgenda0=Big\n[Big]\nStep0=sftp://%s@%s:2222,Download,.,%s\n' \
    $user $host $1 > $program/tavrolin.ini
  start=$(now)
  HOME=$home SSH_AUTH_SOCK= DBUS_SESSION_BUS_ADDRESS= DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= \
    /usr/bin/time -f %M -o $out/memory $program/tavrolin Big >/dev/null 2>&1 ||
    { echo "the program failed:" >&2; cat $program/tavrolin.log >&2; exit 1; }
  echo "$(now) - $start" | bc
  cmp -s $work/files/$1 $out/downloads/$1 || { echo "$1 differs" >&2; cat $program/tavrolin.log >&2; exit 1; }
  cat $out/memory
}

echo "round  sftp MB/s  curl MB/s  tavrolin MB/s  against sftp  against curl"
for round in $(seq "$rounds"); do
  sftp_s=$(sftp_fetch)
  curl_s=$(curl_fetch)
  set -- $(tavrolin_fetch big.bin)
  echo "$round $sftp_s $curl_s $1" | awk '{ printf "%5d  %9.0f  %9.0f  %13.0f  %12.2f  %12.2f\n",
    $1, 1024 / $2, 1024 / $3, 1024 / $4, $2 / $4, $3 / $4 }'
done
set -- $(tavrolin_fetch small.bin)
small=$2
set -- $(tavrolin_fetch big.bin)
echo "peak memory: 5 MB file $((small / 1024)) MB, 1 GiB file $(($2 / 1024)) MB"
