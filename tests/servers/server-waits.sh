# Sourced by the server scripts: whether a started server still runs, and
# the wait until it accepts connections.

is_running() { # pid: a zombie counts as gone
  [ -r /proc/$1/status ] && ! grep -q '^State:.*Z' /proc/$1/status
}

wait_for_port() { # address port: until something accepts there
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('$1', $2), 1).close()" \
      2>/dev/null && return 0
    sleep 0.1
  done
  echo "no server came up on $1:$2" >&2
  return 1
}
