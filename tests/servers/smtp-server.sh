#!/bin/sh
# A real mail host for the mail tests, on a loopback address on the
# standard port 25:
#   NET.2  aiosmtpd storing every message as a file in DIR/messages
#          (tests/servers/smtp_store.py has the format), refusing the
#          recipients of refused.test
#   NET.3:587  the same, as a submission server: STARTTLS and a login
#          (ann, password TVL_SMTP_PASSWORD below) required before MAIL FROM
#   NET.3:465  the same with TLS from the first byte and a login required
#   NET.4:587  the same, offering no STARTTLS, a login required
#   NET.4:465  TLS from the first byte, a login by AUTH LOGIN only
#          The certificates come from the test authority DIR/tls/ca.crt.
# NET.9 has no server: an unreachable mail host.
#   smtp-server.sh start DIR NET     NET like 127.5.0
#   smtp-server.sh stop DIR
set -eu

action=$1
dir=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
. "$here/test-certificates.sh"
. "$here/server-waits.sh"
# The mail account's test password; the tests know it too.
export TVL_SMTP_PASSWORD=mail-Pw-4711

stop_all() {
  for pidfile in "$dir"/smtp*.pid; do
    [ -e "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill -- "-$pid" 2>/dev/null || true
    for _ in $(seq 50); do is_running "$pid" || break; sleep 0.1; done
    is_running "$pid" && kill -9 -- "-$pid" 2>/dev/null || true
    rm -f "$pidfile"
  done
}

start_server() { # name address port [mode]
  # Debian's aiosmtpd exists only for the system's own Python.
  setsid /usr/bin/python3 "$here/smtp_store.py" "$2" "$3" "$dir/messages" ${4:-open} \
    "$dir/tls/smtp-$2.crt" "$dir/tls/smtp-$2.key" >"$dir/$1.log" 2>&1 &
  echo $! > "$dir/$1.pid"
  wait_for_port "$2" "$3" || { cat "$dir/$1.log" >&2; exit 1; }
}

case $action in
start)
  net=$3
  stop_all
  rm -rf "$dir/messages"
  mkdir -p "$dir/messages"
  make_test_authority
  for address in $net.3 $net.4; do make_server_certificate "smtp-$address" ca "$address"; done
  start_server smtp "$net.2" 25
  start_server smtp-submission "$net.3" 587 submission
  start_server smtp-tls "$net.3" 465 tls
  start_server smtp-nostarttls "$net.4" 587 nostarttls
  start_server smtp-loginonly "$net.4" 465 loginonly
  ;;
stop)
  stop_all
  ;;
*)
  echo "usage: $0 start DIR NET | stop DIR" >&2
  exit 2
  ;;
esac
