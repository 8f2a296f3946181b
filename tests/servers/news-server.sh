#!/bin/sh
# A private INN news server for the Usenet tests, on its own loopback
# address on the standard port 119, with the postable groups local.test and
# local.other:
#   news-server.sh start DIR ADDRESS   DIR must lie where user news can reach it
#   news-server.sh stop DIR
# Posted articles land in DIR/spool/articles/local/test/N (wire format).
# Readers may start TLS (STARTTLS, the certificate in DIR/tls from the
# authority DIR/tls/ca.crt). Only the user member, logged in with
# TVL_NEWS_PASSWORD, sees and posts to local.members.
set -eu

action=$1
dir=$(realpath -m "$2")
inn=/usr/lib/news/bin
. "$(dirname "$(realpath "$0")")/test-certificates.sh"
# The member's password; the tests know it too.
TVL_NEWS_PASSWORD=news-Pw-4711

is_running() { # a zombie counts as gone
  [ -r /proc/$1/status ] && ! grep -q '^State:.*Z' /proc/$1/status
}

stop_server() {
  [ -e "$dir/innd.pid" ] || return 0
  pid=$(cat "$dir/innd.pid")
  # innd takes minutes to act on SIGTERM; ctlinnd asks it to stop at once.
  if is_running "$pid"; then
    INNCONF="$dir/etc/inn.conf" timeout 10 "$inn/ctlinnd" -t 5 shutdown tests >/dev/null 2>&1 || true
    for _ in $(seq 50); do is_running "$pid" || break; sleep 0.1; done
    is_running "$pid" && kill -9 -- "-$pid" 2>/dev/null || true
  fi
  # The readers (nnrpd) of finished tests may still linger.
  for child in $(ps -o pid= -s "$pid" 2>/dev/null); do kill -9 "$child" 2>/dev/null || true; done
  rm -f "$dir/innd.pid"
}

wait_for_port() { # address
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('$1', 119), 1).close()" \
      2>/dev/null && return 0
    sleep 0.1
  done
  echo "no news server came up on $1:119" >&2
  return 1
}

# Every path of inn.conf points into the work directory; the rest of the
# packaged settings stay as they are.
write_conf() { # address
  sed -e '/^path[a-z]*:/d' -e '/^port:/d' -e '/^bindaddress:/d' -e '/^domain:/d' \
    -e '/^pathhost:/d' -e '/^doinnwatch:/d' /etc/news/inn.conf > "$dir/etc/inn.conf"
  cat >> "$dir/etc/inn.conf" <<CONF
domain:       localdomain
pathhost:     tavrolin.test
port:         119
bindaddress:  $1
pathnews:     /usr/lib/news
pathbin:      $inn
pathcontrol:  $inn/control
pathfilter:   $dir/etc/filter
pathetc:      $dir/etc
pathdb:       $dir/db
pathrun:      $dir/run
pathlog:      $dir/log
pathspool:    $dir/spool
patharticles: $dir/spool/articles
patharchive:  $dir/spool/archive
pathincoming: $dir/spool/incoming
pathoutgoing: $dir/spool/outgoing
pathoverview: $dir/spool/overview
pathtmp:      $dir/spool/incoming/tmp
pathhttp:     $dir/http
doinnwatch:   false
tlscafile:    $dir/tls/ca.crt
tlscertfile:  $dir/tls/news.crt
tlskeyfile:   $dir/tls/news.key
CONF
  : > "$dir/etc/incoming.conf"
  echo "member:$(openssl passwd -6 "$TVL_NEWS_PASSWORD")" > "$dir/etc/newsusers"
  cat > "$dir/etc/readers.conf" <<CONF
auth "tests" {
    hosts: "*"
    default: "<tests>"
}
auth "members" {
    hosts: "*"
    auth: "ckpasswd -f $dir/etc/newsusers"
}
access "tests" {
    users: "<tests>"
    newsgroups: "*,!local.members"
    access: RPA
}
access "members" {
    users: "member"
    newsgroups: "*"
    access: RPA
}
CONF
}

case $action in
start)
  address=$3
  stop_server
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -a /etc/news "$dir/etc"
  for sub in db run log http spool/articles spool/archive spool/incoming/tmp \
    spool/outgoing spool/overview; do
    mkdir -p "$dir/$sub"
  done
  make_test_authority
  make_server_certificate news ca "$address"
  chmod 600 "$dir/tls/news.key"
  write_conf "$address"
  cat > "$dir/db/active" <<ACTIVE
control 0000000000 0000000001 n
control.cancel 0000000000 0000000001 n
junk 0000000000 0000000001 n
local.members 0000000000 0000000001 y
local.other 0000000000 0000000001 y
local.test 0000000000 0000000001 y
ACTIVE
  : > "$dir/db/active.times"
  : > "$dir/db/newsgroups"
  : > "$dir/db/history"
  chmod 755 "$dir"
  chown -R news:news "$dir"
  su -s /bin/sh news -c "cd '$dir/db' && INNCONF='$dir/etc/inn.conf' $inn/makedbz -i -o"
  INNCONF="$dir/etc/inn.conf" setsid "$inn/innd" -f -c0 >"$dir/innd.log" 2>&1 &
  echo $! > "$dir/innd.pid"
  wait_for_port "$address" || { cat "$dir/innd.log" >&2; exit 1; }
  ;;
stop)
  stop_server
  rm -rf "$dir"
  rmdir "$(dirname "$dir")" 2>/dev/null || true # the other server's files may still be there
  ;;
*)
  echo "usage: $0 start DIR ADDRESS | stop DIR" >&2
  exit 2
  ;;
esac
