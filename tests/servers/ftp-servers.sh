#!/bin/sh
# Real FTP servers for the network tests, each on its own loopback address
# on the standard port 21:
#   NET.2  vsftpd, anonymous, active mode, uploads into upload/
#   NET.3  pyftpdlib, anonymous, read and write
#   NET.4  vsftpd as on NET.2 but sending data at about 4 KiB/s (kills, drops)
#   NET.5  vsftpd as on NET.2 but passive only (PORT refused)
#   NET.6  vsftpd as on NET.2 but active only (PASV and EPSV refused)
#   NET.7  vsftpd as on NET.2 but with explicit TLS required for the login
#          and the data, the control connection's TLS session reused on
#          every data connection, and uploads ended by TLS's closing alert;
#          its certificate for the address comes from the test authority
#          tls/ca.crt
#   NET.8  vsftpd as on NET.7 but sending data at about 64 KiB/s (kills)
#   [::1]:PORT6TLS  vsftpd as on NET.7, on IPv6 loopback, its certificate
#          for ::1; PORT6TLS is 3000 plus the second number of NET
#   [::1]:PORT6  pyftpdlib as on NET.3, on IPv6 loopback; PORT6 is 2000 plus
#          the second number of NET (127.42.0 gives 2042), so builds and
#          folders keep apart there too
#   NET.10 pyftpdlib with the one account ann (password TVL_FTP_PASSWORD
#          below) and no anonymous login, serving accountroot/
# NET.9 has no server: an unreachable site.
#   ftp-servers.sh start DIR NET     NET like 127.5.0
#   ftp-servers.sh stop DIR
# Both servers serve the same files: empty.bin (0 bytes), one.bin (1 byte),
# five-mb.bin (5,000,000 bytes), docs/readme.txt; BIG=SIZE adds big.bin of
# SIZE bytes to vsftpd's files (the benchmark's file); SMALL=N adds small/
# with N files of 1024 bytes, f000.bin upward, to vsftpd's files.
set -eu

action=$1
dir=$(realpath -m "$2") # vsftpd needs absolute paths
. "$(dirname "$0")/test-certificates.sh"
# The named account's test password; the tests know it too.
export TVL_FTP_PASSWORD=ftp-Pw-4711

is_running() { # a zombie counts as gone
  [ -r /proc/$1/status ] && ! grep -q '^State:.*Z' /proc/$1/status
}

descendants() {
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}

stop_all() {
  for pidfile in "$dir"/*.pid; do
    [ -e "$pidfile" ] || continue
    # Each server leads its own process group; vsftpd's sessions start
    # groups of their own, so they are reached as the server's children.
    pid=$(cat "$pidfile")
    for child in $(descendants "$pid"); do kill -9 "$child" 2>/dev/null || true; done
    kill -- "-$pid" 2>/dev/null || true
    for _ in $(seq 50); do is_running "$pid" || break; sleep 0.1; done
    is_running "$pid" && kill -9 -- "-$pid" 2>/dev/null || true
    rm -f "$pidfile"
  done
}

wait_for_port() { # address [port]: until something accepts there (port 21 by default)
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('$1', ${2:-21}), 1).close()" \
      2>/dev/null && return 0
    sleep 0.1
  done
  echo "no server came up on $1:${2:-21}" >&2
  return 1
}

fill_root() { # root directory with the served files; upload/ writable by ftp
  mkdir -p "$1/docs" "$1/upload"
  : > "$1/empty.bin"
  printf 'x' > "$1/one.bin"
  head -c 5000000 /dev/urandom > "$1/five-mb.bin"
  echo "Read me." > "$1/docs/readme.txt"
  chmod 755 "$1" "$1/docs"
  chown ftp:ftp "$1/upload"
}

start_vsftpd() { # name address extra-config-line [port]: IPv4, or IPv6 with a port
  conf="$dir/$1.conf"
  case $2 in
  *:*) listen="listen=NO
listen_ipv6=YES
listen_address6=$2" ;;
  *) listen="listen=YES
listen_ipv6=NO
listen_address=$2" ;;
  esac
  cat > "$conf" <<EOF
background=NO
$listen
listen_port=${4:-21}
anonymous_enable=YES
local_enable=NO
anon_root=$dir/root
write_enable=YES
anon_upload_enable=YES
port_enable=YES
connect_from_port_20=NO
seccomp_sandbox=NO
secure_chroot_dir=$dir/empty
xferlog_enable=NO
idle_session_timeout=30
data_connection_timeout=30
$3
EOF
  # vsftpd reports start-up errors on standard input.
  setsid vsftpd "$conf" 0<>"$dir/$1.err" >/dev/null 2>&1 &
  echo $! > "$dir/$1.pid"
  wait_for_port "$2" "${4:-21}" || { cat "$dir/$1.err" >&2; return 1; }
}

# What the TLS servers add: every login and every transfer protected.
tls_config() { # address
  cat <<EOF
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
require_ssl_reuse=YES
strict_ssl_read_eof=YES
rsa_cert_file=$dir/tls/ftp-$1.crt
rsa_private_key_file=$dir/tls/ftp-$1.key
EOF
}

case $action in
start)
  net=$3
  stop_all
  mkdir -p "$dir/empty"
  rm -rf "$dir/root" "$dir/pyroot"
  fill_root "$dir/root"
  cp -a "$dir/root" "$dir/pyroot"
  if [ -n "${BIG:-}" ]; then # vsftpd only
    head -c "$BIG" /dev/urandom > "$dir/root/big.bin"
  fi
  if [ -n "${SMALL:-}" ]; then # vsftpd only
    mkdir -p "$dir/root/small"
    head -c $((SMALL * 1024)) /dev/urandom | split -a 3 -d -b 1024 \
      --additional-suffix=.bin - "$dir/root/small/f"
  fi
  start_vsftpd vsftpd "$net.2" ""
  start_vsftpd vsftpd-slow "$net.4" "anon_max_rate=4096"
  start_vsftpd vsftpd-passive "$net.5" "port_enable=NO"
  start_vsftpd vsftpd-active "$net.6" "pasv_enable=NO"
  make_test_authority
  for address in $net.7 $net.8 ::1; do make_server_certificate "ftp-$address" ca "$address"; done
  start_vsftpd vsftpd-tls "$net.7" "$(tls_config "$net.7")"
  start_vsftpd vsftpd-tls-slow "$net.8" "$(tls_config "$net.8")
anon_max_rate=65536"
  start_vsftpd vsftpd-tls6 ::1 "$(tls_config ::1)" $((3000 + $(echo "$net" | cut -d. -f2)))
  setsid /usr/bin/python3 -m pyftpdlib -i "$net.3" -p 21 -w -d "$dir/pyroot" \
    >"$dir/pyftpdlib.log" 2>&1 &
  echo $! > "$dir/pyftpdlib.pid"
  wait_for_port "$net.3" || { cat "$dir/pyftpdlib.log" >&2; exit 1; }
  mkdir -p "$dir/accountroot"
  echo "Ann's own file." > "$dir/accountroot/own.txt"
  setsid /usr/bin/python3 "$(dirname "$0")/ftp_account.py" "$net.10" 21 "$dir/accountroot" \
    >"$dir/ftp-account.log" 2>&1 &
  echo $! > "$dir/ftp-account.pid"
  wait_for_port "$net.10" || { cat "$dir/ftp-account.log" >&2; exit 1; }
  port6=$((2000 + $(echo "$net" | cut -d. -f2)))
  setsid /usr/bin/python3 -m pyftpdlib -i ::1 -p "$port6" -w -d "$dir/pyroot" \
    >"$dir/pyftpdlib6.log" 2>&1 &
  echo $! > "$dir/pyftpdlib6.pid"
  wait_for_port ::1 "$port6" || { cat "$dir/pyftpdlib6.log" >&2; exit 1; }
  ;;
stop)
  stop_all
  ;;
*)
  echo "usage: $0 start DIR NET | stop DIR" >&2
  exit 2
  ;;
esac
