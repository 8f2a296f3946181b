#!/bin/sh
# Installs the Debian packages Tavrolin needs that are not there yet.
#   install-packages.sh run    building and running the program, and `make dist`
#   install-packages.sh test   also the test tools and every test server
#   install-packages.sh bench  also the peers the benchmark scripts compare with
set -eu

build="cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev libmspack-dev libasound2-dev mscompress qtkeychain-qt6-dev libssh-dev"
bench="lftp"
test="clang libclang-rt-dev googletest libgtest-dev libbenchmark-dev vsftpd python3-pyftpdlib python3-aiosmtpd inn2 nginx-light tinyproxy openssl procps iproute2 xvfb openbox x11-utils desktop-file-utils man-db systemd cron gnome-keyring dbus-daemon libsecret-tools openssh-server openssh-client"

packages=$build
case "${1:-run}" in
test) packages="$packages $test" ;;
bench) packages="$packages $test $bench" ;;
esac

missing=""
for p in $packages; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo

# Packaged daemons must not start during installation: the tests start their own.
policy=/usr/sbin/policy-rc.d
made_policy=no
if [ ! -e $policy ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee $policy >/dev/null
  $sudo chmod 755 $policy
  made_policy=yes
fi

echo "Installing:$missing"
$sudo apt-get update -qq
install() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$@"
}

status=0
case "$missing" in *inn2*)
  # INN's set-up fails when the host name has no domain: install the package
  # that brings inn.conf first and give it a domain before inn2 configures.
  install inn2-inews || status=$?
  if [ -f /etc/news/inn.conf ] && ! grep -q '^domain:' /etc/news/inn.conf; then
    echo 'domain: localdomain' | $sudo tee -a /etc/news/inn.conf >/dev/null
  fi ;;
esac
[ $status -eq 0 ] && { install $missing || status=$?; }
[ $made_policy = yes ] && $sudo rm -f $policy
exit $status
