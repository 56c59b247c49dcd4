#!/bin/bash
# Builds Halvex, installs it under ./.halvex/app, provisions ./.halvex/data, starts the kernel
# daemon and runs the service (through its launcher hx_boot) in the foreground. Ctrl-C stops
# both.
set -euo pipefail
# It runs the service as root: every program comes from the system's own folders, whatever
# the caller's PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
CDPATH='' cd -- "$(dirname -- "$0")"
root=$(pwd)
scripts/bootstrap.sh

build=build/release
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

app=$root/.halvex/app
data=$root/.halvex/data
# One run per data folder, tested before anything of a running one is replaced: installing,
# provisioning or starting the kernel daemon would pull the files from under it, and this
# script's own end would stop its kernel daemon. The lock is the service's own (flock on
# run/hx_service.lock); descriptor 9 is handed to hx_boot, which keeps it for the service.
install -d -m 0711 "$data" "$data/run"
exec 9>>"$data/run/hx_service.lock"
if ! flock --nonblock 9; then
  echo "Another hx_service is running on $data" >&2
  exit 75
fi
cmake --install "$build" --prefix "$app" >/dev/null
install/provision.sh "$data" "$app"

# Squid runs the ACL helper as SquidProxy, which must pass through every folder on the way to
# it. Only said, never changed: the service still starts, and web protection then reports
# its proxy as not working.
if getent passwd SquidProxy >/dev/null && [ "$(id -u)" -eq 0 ] &&
  ! setpriv --reuid SquidProxy --regid SquidProxy --init-groups test -x "$app/bin/hx_acl_helper"; then
  closed=$app/bin
  folder=/
  IFS=/ read -r -a parts <<<"${app#/}/bin"
  for part in "${parts[@]}"; do
    folder=${folder%/}/$part
    if ! setpriv --reuid SquidProxy --regid SquidProxy --init-groups test -x "$folder"; then
      closed=$folder
      break
    fi
  done
  echo "SquidProxy cannot reach $app/bin/hx_acl_helper: $closed is closed to it (chmod o+x $closed opens it)" >&2
fi

export APP_PATH=$app APP_DATAPATH=$data
# The kernel side first (in a session of its own; it answers once it is up), so the service
# finds it at its start. Without fanotify the service still runs, without file interception.
# The daemons never hold the folder's lock: it ends with the service.
if "$app/bin/halvex" start 9>&-; then
  echo "Kernel daemon is running; its log is $data/log/halvex.log"
else
  echo "Kernel daemon did not start; its last lines in $data/log/halvex.log:" >&2
  tail -n 20 "$data/log/halvex.log" >&2 2>/dev/null || echo "(no log was written)" >&2
fi
# The kernel daemon's pid from its pid file, only while that pid is still our halvex.
kernel_pid() {
  local pid
  pid=$(cat "$data/run/halvex.pid" 2>/dev/null || true)
  case "$pid" in '' | *[!0-9]*) return 1 ;; esac
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null || true)" = "$app/bin/halvex" ] || return 1
  echo "$pid"
}
stop_kernel() {
  local pid
  pid=$(kernel_pid) || return 0
  kill -TERM "$pid" 2>/dev/null || true
}
# While the kernel daemon is gone no open is held, so it is started again at once; a start
# that fails waits longer each time (up to 30 s) instead of spinning. It ends with this script.
keep_kernel() {
  local delay=1
  while kill -0 $$ 2>/dev/null && sleep "$delay"; do
    if kernel_pid >/dev/null; then delay=1; continue; fi
    echo "Kernel daemon is not running; starting it again" >&2
    if "$app/bin/halvex" start 9>&-; then delay=1; else delay=$((delay < 16 ? delay * 2 : 30)); fi
  done
}
keeper=
if kernel_pid >/dev/null; then
  keep_kernel 9>&- &
  keeper=$!
fi

echo "Halvex service is starting; its log is $data/log/hx_service.log"
echo "Press Ctrl-C to stop it."
# hx_boot clears what a crashed run left behind and then becomes hx_service (same pid), so the
# signals forwarded here reach the service. Job control gives it a process group of its own:
# Ctrl-C reaches only this script, and the service gets it once, from here.
set -m
HX_INSTANCE_LOCK_FD=9 "$app/bin/hx_boot" &
boot=$!
exec 9>&-
forward() { interrupted=1; kill "-$1" "$boot" 2>/dev/null || true; }
trap 'forward INT' INT
trap 'forward TERM' TERM
# A trapped signal cuts wait short; the service's own end is waited for after it.
while :; do
  interrupted=0
  if wait "$boot"; then status=0; else status=$?; fi
  [ "$interrupted" = 1 ] || break
done
[ -z "$keeper" ] || kill "$keeper" 2>/dev/null || true
stop_kernel
exit "$status"
