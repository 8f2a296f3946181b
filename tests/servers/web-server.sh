#!/bin/sh
# A real web server (nginx) for the WWW tests, on its own loopback address
# on the standard port 80, with two sites told apart by the Host header:
#   ADDRESS          main/: index.html, binary.bin (every byte value),
#                    "two words.html",
#                    /moved (301 to /index.html), /elsewhere (302 to the
#                    other site), /secure (301 to https), /loop (302 to itself)
#   SHORT-ADDRESS    other/: index.html (the same address written as 127.N.2)
# Anything else is a 404. The main site is also served over TLS:
#   ADDRESS:443      certificate for the address, from the test authority
#                    tls/ca.crt; /slow/ sends the main site at 20 KB/s
#   ADDRESS:8443     certificate from that authority for another address
#   ADDRESS:9443     certificate for the address from an authority nobody trusts
#                    (tls/untrusted.crt, and in DER form tls/untrusted.der)
#   web-server.sh start DIR ADDRESS
#   web-server.sh stop DIR
set -eu

action=$1
dir=$(realpath -m "$2")

is_running() { # a zombie counts as gone
  [ -r /proc/$1/status ] && ! grep -q '^State:.*Z' /proc/$1/status
}

stop_server() {
  [ -e "$dir/nginx.pid.own" ] || return 0
  pid=$(cat "$dir/nginx.pid.own")
  kill -- "-$pid" 2>/dev/null || true
  for _ in $(seq 50); do is_running "$pid" || break; sleep 0.1; done
  is_running "$pid" && kill -9 -- "-$pid" 2>/dev/null || true
  rm -f "$dir/nginx.pid.own"
}

wait_for_port() { # address
  for _ in $(seq 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('$1', 80), 1).close()" \
      2>/dev/null && return 0
    sleep 0.1
  done
  echo "no web server came up on $1:80" >&2
  return 1
}

. "$(dirname "$0")/test-certificates.sh"

make_certificates() { # address
  make_test_authority
  make_authority stranger "Unknown Authority"
  make_server_certificate server ca "$1"
  make_server_certificate other-name ca 127.0.0.99
  make_server_certificate untrusted stranger "$1"
  openssl x509 -in "$dir/tls/untrusted.crt" -outform DER -out "$dir/tls/untrusted.der"
}

case $action in
start)
  address=$3
  # 127.N.0.x written as 127.N.x: the same address under another name.
  short=$(echo "$address" | sed 's/^\([0-9]*\.[0-9]*\)\.0\.\([0-9]*\)$/\1.\2/')
  stop_server
  rm -rf "$dir"
  mkdir -p "$dir/main" "$dir/other" "$dir/logs" "$dir/temp"
  printf '<html><body>The main site.</body></html>\n' > "$dir/main/index.html"
  /usr/bin/python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 1200)" \
    > "$dir/main/binary.bin"
  printf 'Two words.\n' > "$dir/main/two words.html"
  printf '<html><body>The other site.</body></html>\n' > "$dir/other/index.html"
  make_certificates "$address"
  chmod -R a+rX "$dir"
  cat > "$dir/nginx.conf" <<CONF
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
worker_processes 1;
events { worker_connections 64; }
http {
  access_log $dir/logs/access.log;
  client_body_temp_path $dir/temp/body;
  proxy_temp_path $dir/temp/proxy;
  fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi;
  scgi_temp_path $dir/temp/scgi;
  default_type application/octet-stream;
  server {
    listen $address:80 default_server;
    server_name $address;
    root $dir/main;
    location = /moved { return 301 /index.html; }
    location = /elsewhere { return 302 http://$short/index.html; }
    location = /secure { return 301 https://$address/index.html; }
    location = /loop { return 302 /loop; }
  }
  server {
    listen $address:443 ssl http2;
    ssl_certificate $dir/tls/server.crt;
    ssl_certificate_key $dir/tls/server.key;
    root $dir/main;
    location /slow/ { alias $dir/main/; limit_rate 20k; }
    location = /to-plain { return 301 http://$address/index.html; }
  }
  server {
    listen $address:8443 ssl;
    ssl_certificate $dir/tls/other-name.crt;
    ssl_certificate_key $dir/tls/other-name.key;
    root $dir/main;
  }
  server {
    listen $address:9443 ssl;
    ssl_certificate $dir/tls/untrusted.crt;
    ssl_certificate_key $dir/tls/untrusted.key;
    root $dir/main;
  }
  server {
    listen $address:80;
    server_name $short;
    root $dir/other;
  }
}
CONF
  setsid nginx -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' >"$dir/nginx.log" 2>&1 &
  echo $! > "$dir/nginx.pid.own"
  wait_for_port "$address" || { cat "$dir/nginx.log" "$dir/logs/error.log" >&2; exit 1; }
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
