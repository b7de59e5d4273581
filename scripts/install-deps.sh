#!/bin/sh
# Installs the Debian packages of scripts/debian-packages.txt that are
# missing: with apt-get as root, through sudo otherwise.
set -e
cd "$(dirname "$0")/.."
missing=""
for package in $(grep -v '^#' scripts/debian-packages.txt); do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
else
  sudo apt-get update -q && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
fi
