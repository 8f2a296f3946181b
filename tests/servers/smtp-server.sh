#!/bin/sh
# A real mail host for the mail tests, on a loopback address on the
# standard port 25:
#   NET.2  aiosmtpd storing every message as a file in DIR/messages
#          (tests/servers/smtp_store.py has the format), refusing the
#          recipients of refused.test
# NET.9 has no server: an unreachable mail host.
#   smtp-server.sh start DIR NET     NET like 127.5.0
#   smtp-server.sh stop DIR
set -eu

action=$1
dir=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")

is_running() { # a zombie counts as gone
  [ -r /proc/$1/status ] && ! grep -q '^State:.*Z' /proc/$1/status
}

stop_all() {
  pidfile="$dir/smtp.pid"
  [ -e "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  kill -- "-$pid" 2>/dev/null || true
  for _ in $(seq 50); do is_running "$pid" || break; sleep 0.1; done
  is_running "$pid" && kill -9 -- "-$pid" 2>/dev/null || true
  rm -f "$pidfile"
}

wait_for_port() { # address: until something accepts on port 25
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('$1', 25), 1).close()" \
      2>/dev/null && return 0
    sleep 0.1
  done
  echo "no server came up on $1:25" >&2
  return 1
}

case $action in
start)
  net=$3
  stop_all
  rm -rf "$dir/messages"
  mkdir -p "$dir/messages"
  # Debian's aiosmtpd exists only for the system's own Python.
  setsid /usr/bin/python3 "$here/smtp_store.py" "$net.2" 25 "$dir/messages" \
    >"$dir/smtp.log" 2>&1 &
  echo $! > "$dir/smtp.pid"
  wait_for_port "$net.2" || { cat "$dir/smtp.log" >&2; exit 1; }
  ;;
stop)
  stop_all
  ;;
*)
  echo "usage: $0 start DIR NET | stop DIR" >&2
  exit 2
  ;;
esac
