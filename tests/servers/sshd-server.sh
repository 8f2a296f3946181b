#!/bin/sh
# A real SSH file server for the SFTP tests: OpenSSH's sshd on NET.2 port
# 2222 with its own configuration and host key in DIR, serving DIR/files.
#   user tvlk<N>  logs in with the keys in DIR/client: id_ed25519 (no
#                 passphrase) and id_locked (passphrase TVL_SSH_PASSPHRASE)
#   user tvlp<N>  logs in with password TVL_SSH_PASSWORD
# (N is NET's second number, so two builds testing at once keep apart.)
# DIR/known_host holds the host key as a known_hosts line for NET.2:2222.
#   sshd-server.sh start DIR NET     NET like 127.5.0
#   sshd-server.sh stop DIR
set -eu

action=$1
dir=$(realpath -m "$2")
. "$(dirname "$(realpath "$0")")/server-waits.sh"
# The test accounts' secrets; the tests know them too.
TVL_SSH_PASSWORD=sftp-Pw-4711
TVL_SSH_PASSPHRASE=key-Pp-0815

stop_all() {
  if [ -e "$dir/sshd.run" ]; then
    pid=$(cat "$dir/sshd.run")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do is_running "$pid" || break; sleep 0.1; done
    is_running "$pid" && kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/sshd.run"
  fi
  if [ -e "$dir/users" ]; then
    for user in $(cat "$dir/users"); do userdel "$user" 2>/dev/null || true; done
    rm -f "$dir/users"
  fi
}

make_user() { # name
  userdel "$1" 2>/dev/null || true
  # "*": no password, yet not locked, which sshd would refuse keys for.
  useradd -M -d "$dir/files" -s /bin/sh -p "*" "$1"
  echo "$1" >> "$dir/users"
}

case $action in
start)
  net=$3
  n=$(echo "$net" | cut -d. -f2)
  stop_all
  rm -rf "$dir"
  mkdir -p "$dir/client" "$dir/files/incoming"
  chmod 755 "$dir" "$dir/files"
  chmod 1777 "$dir/files/incoming"
  # sshd's privilege separation wants this directory.
  [ -d /run/sshd ] || { mkdir -p /run/sshd; chmod 0755 /run/sshd; }
  ssh-keygen -q -t ed25519 -N '' -C tvl-host -f "$dir/host_ed25519"
  ssh-keygen -q -t ed25519 -N '' -C tvl-key -f "$dir/client/id_ed25519"
  ssh-keygen -q -t ed25519 -N "$TVL_SSH_PASSPHRASE" -C tvl-locked -f "$dir/client/id_locked"
  cat "$dir/client/id_ed25519.pub" "$dir/client/id_locked.pub" > "$dir/authorized_keys"
  chmod 644 "$dir/authorized_keys"
  echo "[$net.2]:2222 $(cut -d' ' -f1,2 "$dir/host_ed25519.pub")" > "$dir/known_host"
  make_user "tvlk$n"
  make_user "tvlp$n"
  echo "tvlp$n:$TVL_SSH_PASSWORD" | chpasswd
  cat > "$dir/sshd_config" <<CONF
ListenAddress $net.2:2222
HostKey $dir/host_ed25519
PidFile none
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
PermitRootLogin no
PasswordAuthentication yes
KbdInteractiveAuthentication no
AllowUsers tvlk$n tvlp$n
Subsystem sftp internal-sftp
LogLevel VERBOSE
CONF
  setsid /usr/sbin/sshd -D -e -f "$dir/sshd_config" > "$dir/sshd.log" 2>&1 &
  echo $! > "$dir/sshd.run"
  wait_for_port "$net.2" 2222 || { cat "$dir/sshd.log" >&2; exit 1; }
  ;;
stop)
  stop_all
  ;;
*)
  echo "usage: $0 start DIR NET | stop DIR" >&2
  exit 2
  ;;
esac
