#!/bin/bash
# Renders the systemd units of an installation: install-units.sh APP_FOLDER DATA_FOLDER UNIT_FOLDER.
# Each unit is written whole (temporary file, rename), mode 0644, and must pass
# systemd-analyze verify. It enables nothing.
set -euo pipefail
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

if [ $# -ne 3 ]; then
  echo "usage: $0 APP_FOLDER DATA_FOLDER UNIT_FOLDER" >&2
  exit 2
fi
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
app=$(realpath -m -- "$1")
data=$(realpath -m -- "$2")
units=$3

# systemd splits these lines at blanks and expands % specifiers; such folders would silently
# name something else.
for folder in "$app" "$data"; do
  case $folder in
    *[[:space:]%\"\'\\]*)
      echo "$0: unsupported character (blank, %, quote or backslash) in folder: $folder" >&2
      exit 2
      ;;
  esac
done
if [ ! -d "$units" ]; then
  echo "$0: no such unit folder: $units" >&2
  exit 2
fi

sed_value() { printf '%s' "$1" | sed -e 's/[|&\\]/\\&/g'; }

status=0
for template in "$here"/systemd/*.service; do
  unit=$units/$(basename -- "$template")
  tmp=$(mktemp "$unit.XXXXXX")
  sed -e "s|@APP_PATH@|$(sed_value "$app")|g" \
      -e "s|@DATA_PATH@|$(sed_value "$data")|g" \
      -e "s|@APP_DATAPATH@|$(sed_value "$data")|g" \
      "$template" >"$tmp"
  chmod 0644 "$tmp"
  sync "$tmp"
  mv -f "$tmp" "$unit"
  if ! systemd-analyze verify "$unit"; then
    echo "$0: $unit does not verify" >&2
    status=1
  fi
done
exit "$status"
