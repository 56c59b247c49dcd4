#!/bin/bash
# The scan engine's part of provisioning (run by provision.sh): the engine
# working folder <data>/qivapi with its empty lock_file and the root-only folder the
# engine downloads signature updates into (<data>/qivapi/update), the engine run folder
# when missing (a local run goes through no tmpfiles.d), and the daemon
# configuration <data>/qivapi/qivapi-daemon.ini filled from its template, the
# engine library's <data>/qivapi.ini when absent, the engine's packaged files in
# <data>/qivapi/opts (0700, files 0600) and its empty signature folder <data>/qivapi/sigs
# (0700). Safe to run again: a packaged file whose copy is missing, damaged or older than the
# installation's is put back; a sound copy of the same or a newer date (a signature update) and
# the engine's backup files are left alone.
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

# The packaged files carry code that the root engine maps and runs: they are copied only into
# a real folder of the provisioning user (root when root provisions), never through a link.
opts=$data/qivapi/opts
if [ ! -e "$opts" ] && [ ! -L "$opts" ]; then
  install -d -m 0700 "$opts"
fi
if [ -L "$opts" ] || [ ! -d "$opts" ] || [ "$(stat -c %u -- "$opts")" != "$(id -u)" ]; then
  echo "Engine folder is not safe: $opts" >&2
  exit 1
fi
chmod 0700 "$opts"
# What an interrupted copy left behind (its temporary files start with ".").
trap 'rm -f -- "${tmp:-}"' EXIT
find "$opts" -maxdepth 1 -type f -name '.0x*' -delete
packaged=$app/qivapi/opts
for name in 0x10000015.MNGR 0x10000015.UTIL 0x10000015.CODE 0x1000000D.DAT 0x10000001.SIG; do
  if [ ! -f "$packaged/$name" ]; then
    echo "provision: $packaged/$name is missing; install the engine first" >&2
    exit 1
  fi
  # A torn, deleted or older copy is put back whole (the engine then starts a new generation).
  # A sound copy of the same or a newer date stays, times included: an unchanged kit starts no
  # new generation, and the signatures an update put in force are not undone.
  if [ -f "$opts/$name" ] && [ ! -L "$opts/$name" ] \
    && /usr/bin/python3 "$here/engine_file_check.py" "$packaged/$name" "$opts/$name"; then
    chmod 0600 "$opts/$name"
    continue
  fi
  tmp=$(mktemp "$opts/.$name.XXXXXX")
  cat -- "$packaged/$name" >"$tmp"
  chmod 0600 "$tmp"
  sync "$tmp"
  mv -f -T -- "$tmp" "$opts/$name"
done
install -d -m 0700 "$data/qivapi/sigs"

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
