#!/bin/sh
# Installs the Debian packages the build and the tests need. As root it runs
# apt-get itself; otherwise it prints the one command to run and fails.
# Usage: tools/install-deps.sh [extra package...]
set -eu
here=$(dirname "$0")
packages=$(grep -v '^#' "$here/debian-packages.txt" | awk '{print $1}' | tr '\n' ' ')
packages="$packages $*"
missing=""
for p in $packages; do
    [ -n "$p" ] || continue
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# 32-bit packages (name:i386, and wine32) need the i386 architecture.
case " $missing " in
*:i386*|*" wine32 "*)
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
apt-get update -qq || true
apt-get install -y -qq --no-install-recommends $missing
