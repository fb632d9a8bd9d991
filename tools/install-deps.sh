#!/bin/sh
# Installs what building and testing need on a fresh Debian machine.
# Run as root (CI does); as another user it asks sudo. Packages already
# present are not fetched again.
set -e
pkgs="g++ cmake make libgtest-dev libncurses-dev"
missing=""
for p in $pkgs; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
