#!/bin/sh
# An X server without a window manager, for the tests of how windows place
# themselves where nothing arranges them.
#   bare-x.sh start DISPLAY_NUMBER WORKDIR
#   bare-x.sh stop WORKDIR
set -eu
case "$1" in
start)
  mkdir -p "$3"
  Xvfb ":$2" -screen 0 800x600x24 -nolisten tcp > "$3/xvfb.log" 2>&1 &
  echo $! > "$3/xvfb.pid"
  for _ in $(seq 100); do
    [ -S "/tmp/.X11-unix/X$2" ] && exit 0
    sleep 0.1
  done
  echo "Xvfb did not come up on :$2" >&2
  exit 1 ;;
stop)
  [ -f "$2/xvfb.pid" ] && kill "$(cat "$2/xvfb.pid")" 2>/dev/null || true
  rm -f "$2/xvfb.pid" ;;
esac
