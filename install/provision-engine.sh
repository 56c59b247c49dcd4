#!/bin/bash
# The scan engine's part of provisioning (run by provision.sh): the engine
# working folder <data>/qivapi with its empty lock_file and the root-only folder the
# engine downloads signature updates into (<data>/qivapi/update), the engine run folder
# when missing (a local run goes through no tmpfiles.d), and the daemon
# configuration <data>/qivapi/qivapi-daemon.ini filled from its template, and the
# engine library's <data>/qivapi.ini when absent.
# Safe to run again.
#
# usage: provision-engine.sh DATA_FOLDER INSTALLATION_FOLDER
#   QIVAPI_RUN_DIR  engine run folder (default /var/run/qivapi, as the engine is built)
set -euo pipefail
# Run by root: every program comes from the system's own folders, whatever the caller's PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

if [ $# -ne 2 ]; then
  echo "usage: $0 DATA_FOLDER INSTALLATION_FOLDER" >&2
  exit 2
fi
data=$1
app=$2
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
run_dir=${QIVAPI_RUN_DIR:-/var/run/qivapi}
umask 077

# Escapes a value for the replacement side of a sed s|||.
sed_value() { printf '%s' "$1" | sed -e 's/[|&\\]/\\&/g'; }

install -d -m 0700 "$data/qivapi"
[ -e "$data/qivapi/lock_file" ] || install -m 0600 /dev/null "$data/qivapi/lock_file"
install -d -m 0700 "$data/qivapi/update"
[ -d "$run_dir" ] || install -d -m 0700 "$run_dir"

# Written whole or not at all: temporary file, fsync, rename.
ini=$data/qivapi/qivapi-daemon.ini
tmp=$(mktemp "$ini.XXXXXX")
sed -e "s|@APP_PATH@|$(sed_value "$app")|g" \
    -e "s|@DATA_PATH@|$(sed_value "$data")|g" \
    -e "s|@RUN_DIR@|$(sed_value "$run_dir")|g" \
    "$here/qivapi-daemon.ini.in" >"$tmp"
chmod 0600 "$tmp"
sync "$tmp"
mv -f "$tmp" "$ini"

# The engine library's settings: written once, never over a file that exists,
# since the engine writes its computed machine identifier into it.
engine_ini=$data/qivapi.ini
if [ ! -e "$engine_ini" ]; then
  tmp=$(mktemp "$engine_ini.XXXXXX")
  cat "$here/qivapi.ini" >"$tmp"
  chmod 0600 "$tmp"
  sync "$tmp"
  mv -f "$tmp" "$engine_ini"
fi
