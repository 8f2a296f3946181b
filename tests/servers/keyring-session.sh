#!/bin/sh
# Runs a command in a D-Bus session of its own (dbus-run-session) with a
# gnome-keyring whose login keyring the test password unlocks, in a home
# directory of its own under DIR, so that the user's keyring is never met.
#   keyring-session.sh DIR COMMAND [ARGUMENT...]
set -eu

dir=$(realpath -m "$1")
shift
if [ -z "${TVL_KEYRING_SESSION:-}" ]; then
  rm -rf "$dir"
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/home/.local/share"
  export TVL_KEYRING_SESSION=1
  exec dbus-run-session -- "$0" "$dir" "$@"
fi

# The keyring is created unlocked with the test password on its first use.
printf '%s' keyring-Pw-4711 | gnome-keyring-daemon --unlock --components=secrets \
  >"$dir/keyring.env" 2>"$dir/keyring.err"
# The daemon goes with the D-Bus session when the command ends.
"$@"
