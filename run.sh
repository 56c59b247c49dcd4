#!/bin/bash
# Builds Halvex, installs it under ./.halvex/app, provisions ./.halvex/data and runs the
# service in the foreground. Ctrl-C stops it.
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
cmake --install "$build" --prefix "$app" >/dev/null
install/provision.sh "$data" "$app"

echo "Halvex service is starting; its log is $data/log/hx_service.log"
echo "Press Ctrl-C to stop it."
export APP_PATH=$app APP_DATAPATH=$data
exec "$app/bin/hx_service"
