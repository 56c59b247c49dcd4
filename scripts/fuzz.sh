#!/usr/bin/env bash
# The fuzz build and its runs, on request only.
#   scripts/fuzz.sh build [TARGET…]    configure the fuzz build (clang, HX_FUZZ=ON) and build
#                                      the named targets, or all of them (never the tests)
#   scripts/fuzz.sh list               the targets, one per line, sorted
#   scripts/fuzz.sh run [--time S] [--jobs N] [TARGET…]
#                                      fuzz each target for S seconds (default 30) on
#                                      <build>/corpus/<name>/, kept between runs; findings go
#                                      to <build>/findings/<name>/; exits 1 on any finding
#   scripts/fuzz.sh replay TARGET FILE…  run inputs once
# The build folder is build/fuzz, or HX_FUZZ_BUILD_DIR when set.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${HX_FUZZ_BUILD_DIR:-$repo/build/fuzz}
case "$build" in /*) ;; *) build=$PWD/$build ;; esac

usage() {
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

configure() {
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # Warnings are the normal build's business: clang reports other ones than GCC, and a
  # fuzz run must not stop on them.
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DHX_FUZZ=ON -DHX_SANITIZE=OFF -DHX_WERROR=OFF -DHX_TEST_HOOKS=ON "${launcher[@]}" >/dev/null
}

# The engine tree is configured by its own step of the outer build; until then its targets
# are unknown.
configure_engine() {
  [ -d "$build/engine-i386/fuzz_targets" ] || cmake --build "$build" --target engine_i386-configure >/dev/null
}

# The registry files of the targets that the fuzz build knows, in both trees (the engine
# tree's once its first build configured it).
registry() {
  [ -d "$build/fuzz_targets" ] || configure
  configure_engine
  ls "$build/fuzz_targets"/*.env "$build/engine-i386/fuzz_targets"/*.env 2>/dev/null || true
}

load() {
  local env=$build/fuzz_targets/$1.env
  [ -f "$env" ] || env=$build/engine-i386/fuzz_targets/$1.env
  if [ ! -f "$env" ]; then
    echo "fuzz.sh: no target $1 (see scripts/fuzz.sh list)" >&2
    exit 2
  fi
  binary='' seeds='' crashes='' dict='' max_len=4096 runner='' listed=1
  # shellcheck disable=SC1090
  . "$env"
}

listed_targets() {
  local env
  for env in $(registry); do
    grep -qx 'listed=1' "$env" && basename "$env" .env
  done | sort
}

cmd_build() {
  configure
  # Which tree a named target belongs to is known only once both are configured.
  configure_engine
  local jobs=${HX_BUILD_JOBS:-$(nproc)}
  if [ $# -eq 0 ]; then
    cmake --build "$build" -j"$jobs" --target fuzz
    return
  fi
  # The engine tree's targets are built through its own build (all of them at once).
  local own=() name
  local engine=false
  for name in "$@"; do
    if [ -f "$build/engine-i386/fuzz_targets/$name.env" ]; then
      engine=true
    else
      own+=("$name")
    fi
  done
  [ ${#own[@]} -eq 0 ] || cmake --build "$build" -j"$jobs" --target "${own[@]}"
  if $engine; then
    cmake --build "$build" -j"$jobs" --target engine_i386
  fi
}

# The figures of one run from libFuzzer's log: its final stats, or in fork mode its last
# status line.
figure() {
  local log=$1 key=$2 status=$3
  local value
  value=$(sed -n "s/^stat::$key: *\([0-9]*\).*/\1/p" "$log" | tail -1)
  if [ -z "$value" ]; then
    value=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed -n "$status" || true)
  fi
  echo "${value:-0}"
}

# Executions per second over the run. In fork mode the parent's own final stats count no
# runs; its last status line has the jobs' total and the time they took.
rate() {
  local log=$1 value
  value=$(sed -n 's/^stat::average_exec_per_sec: *\([0-9]*\).*/\1/p' "$log" | tail -1)
  if [ -z "$value" ] || [ "$value" = 0 ]; then
    value=$(grep -E '^#[0-9]+' "$log" | tail -1 \
      | sed -n 's/^#\([0-9]*\):.* time: \([0-9]*\)s.*/\1 \2/p' | awk '$2 > 0 { print int($1 / $2) }')
  fi
  echo "${value:-0}"
}

run_one() {
  local name=$1 time=$2 jobs=$3
  load "$name"
  if [ ! -x "$binary" ]; then
    cmd_build "$name" >/dev/null
  fi
  local corpus=$build/corpus/$name findings=$build/findings/$name logs=$build/fuzz_logs
  mkdir -p "$corpus" "$findings" "$logs"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  local before
  before=$(find "$findings" -type f | wc -l)
  local args=(-max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len"
              -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$findings/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs")
  local command=("$binary" "${args[@]}" "$corpus")
  [ -n "$runner" ] && command=("$runner" "${command[@]}")
  local log=$logs/$name.log status=0
  "${command[@]}" >"$log" 2>&1 || status=$?
  local after crashes
  after=$(find "$findings" -type f | wc -l)
  crashes=$((after - before))
  if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then
    # Ended on something that left no input behind (start-up failure): still a failure.
    crashes=1
  fi
  echo "$name runs=$(figure "$log" number_of_executed_units 's/^#\([0-9]*\).*/\1/p')" \
       "exec/s=$(rate "$log")" \
       "crashes=$crashes"
  if [ "$crashes" -ne 0 ]; then
    echo "  log: $log" >&2
    return 1
  fi
}

cmd_run() {
  local time=30 jobs=1
  while [ $# -gt 0 ]; do
    case "$1" in
      --time) time=$2; shift 2 ;;
      --jobs) jobs=$2; shift 2 ;;
      --) shift; break ;;
      -*) usage ;;
      *) break ;;
    esac
  done
  local targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(listed_targets)
  fi
  local failed=0 name
  for name in "${targets[@]}"; do
    run_one "$name" "$time" "$jobs" || failed=1
  done
  return $failed
}

cmd_replay() {
  [ $# -ge 2 ] || usage
  load "$1"
  shift
  local command=("$binary" -timeout=10 -rss_limit_mb=2048 "$@")
  [ -n "$runner" ] && command=("$runner" "${command[@]}")
  "${command[@]}"
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
  build) cmd_build "$@" ;;
  list) listed_targets ;;
  run) cmd_run "$@" ;;
  replay) cmd_replay "$@" ;;
  *) usage ;;
esac
