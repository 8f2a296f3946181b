#!/bin/sh
# An X server with a window manager (Xvfb and openbox), for the tests of how
# the program's windows stack, size and keep their places on a desktop.
#   window-manager-x.sh start DISPLAY_NUMBER WORKDIR
#   window-manager-x.sh stop WORKDIR
set -eu
case "$1" in
start)
  mkdir -p "$3/home"
  Xvfb ":$2" -screen 0 800x600x24 -nolisten tcp > "$3/xvfb.log" 2>&1 &
  echo $! > "$3/xvfb.pid"
  # The server is up once it answers, not when its socket appears: a loaded
  # machine may take seconds between the two, and a socket may be another
  # server's that still holds the display number.
  up=no
  for _ in $(seq 300); do
    kill -0 "$(cat "$3/xvfb.pid")" 2>/dev/null || break
    if DISPLAY=":$2" xprop -root >/dev/null 2>&1; then up=yes; break; fi
    sleep 0.1
  done
  if [ $up = no ]; then
    echo "Xvfb did not come up on :$2" >&2
    cat "$3/xvfb.log" >&2
    exit 1
  fi
  # Its own home: openbox reads and writes nothing of the user's.
  DISPLAY=":$2" HOME="$3/home" openbox --sm-disable > "$3/openbox.log" 2>&1 &
  echo $! > "$3/openbox.pid"
  # The window manager is there once it names itself on the root window.
  for _ in $(seq 300); do
    if DISPLAY=":$2" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      exit 0
    fi
    kill -0 "$(cat "$3/openbox.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "openbox did not start on :$2" >&2
  cat "$3/openbox.log" >&2
  exit 1 ;;
stop)
  for server in openbox xvfb; do
    if [ -f "$2/$server.pid" ]; then
      kill "$(cat "$2/$server.pid")" 2>/dev/null || true
      rm -f "$2/$server.pid"
    fi
  done ;;
esac
