#!/bin/sh
# Builds the distribution folder the setup program installs from:
#   make-dist.sh OUT TAVROLIN TVLSETUP SOURCE_ROOT
# OUT gets tvlsetup, README.NOW and every shipped file compressed in the
# SZDD format, named with the last character of its name replaced by "_";
# that character is stored in the file, so the setup restores the name.
set -eu

out=$1
program=$2
setup=$3
root=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$out"
mkdir -p "$out"
cp "$setup" "$out/tvlsetup"
strip --strip-unneeded "$out/tvlsetup" 2>/dev/null || true
cp "$root/resources/setup/README.NOW" "$out/README.NOW"

# ship FILE NAME: compresses FILE as NAME (an extension of three characters).
# mscompress appends the underscore and stores no character; the name's last
# character takes the underscore's place and goes into header byte 9.
ship() {
  cp "$1" "$work/$2"
  (cd "$work" && mscompress "$2")
  last=$(printf '%s' "$2" | tail -c 1)
  printf '%s' "$last" | dd of="$work/$2_" bs=1 seek=9 conv=notrunc status=none
  mv "$work/$2_" "$out/$(printf '%s' "$2" | sed 's/.$/_/')"
  rm -f "$work/$2"
}

# The program has no extension here; shipped as tavrolin.exe it is the one
# file the setup installs executable, under the name without ".exe".
cp "$program" "$work/program"
strip --strip-unneeded "$work/program" 2>/dev/null || true
ship "$work/program" tavrolin.exe
ship "$root/resources/help/tavrolin.html" tavrolin.htm
ship "$root/resources/icons/icontvl0.svg" tavrolin.svg
ship "$root/resources/samples/Services.Ini" Services.Ini
ship "$root/resources/samples/WWWSites.Ini" WWWSites.Ini
ship "$root/resources/samples/NewsGrps.Ini" NewsGrps.Ini
# The 3-D look for the dialogs, under the name the setup looks for.
ship "$root/resources/setup/look3d.qss" CTL3DV2.DLL
