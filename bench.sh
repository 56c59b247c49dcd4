#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration with the benchmarks of both
# trees, runs every benchmark program and prints one table: each Halvex figure beside the
# reference measured in the same program, their ratio and its goal.
# Exits non-zero only when a benchmark program fails, never on a ratio.
set -euo pipefail
cd "$(dirname "$0")"
# --bench also installs the reference daemon of the scan rows, which a fresh machine lacks.
scripts/bootstrap.sh --bench

build=build/rel
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target all bench

results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"

# Programs of the engine tree may use the engine's fixed run folder; like its tests, they
# get a private one (which takes root).
private_run=$build/engine-i386/testing/hx_private_run
[ "$(id -u)" -eq 0 ] || private_run=

mapfile -t programs < <(find "$build/bin" "$build/engine-i386" -type f -name '*_bench' -perm -u+x \
  -not -path '*/CMakeFiles/*' 2>/dev/null | sort)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench: no benchmark programs were built" >&2
  exit 1
fi

failed=()
for program in "${programs[@]}"; do
  name=$(basename "$program")
  runner=()
  if [[ $program == "$build/engine-i386/"* && -n $private_run && -x $private_run ]]; then
    runner=("$private_run")
  fi
  echo "bench: running $name" >&2
  # The report goes to its own file: some programs print a line of their own first.
  if ! timeout --kill-after=10 600 "${runner[@]}" "$program" \
      --benchmark_format=json --benchmark_repetitions=3 \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      --benchmark_out="$results/$name.json" --benchmark_out_format=json \
      >"$results/$name.log" 2>&1; then
    echo "bench: $name failed; the last lines of $results/$name.log:" >&2
    tail -n 20 "$results/$name.log" >&2
    failed+=("$name")
  fi
done

# The decision road once more through the real engine daemon: a clean miss analysed for real.
decision_road=$build/bin/decision_road_bench
if [ -n "$private_run" ] && [ -x "$private_run" ] && [ -x "$decision_road" ]; then
  echo "bench: running decision_road_bench --tech engine" >&2
  if ! timeout --kill-after=10 600 "$private_run" "$decision_road" --tech engine --case file_clean_miss \
      --benchmark_out="$results/decision_road_bench_engine.json" \
      >"$results/decision_road_bench_engine.log" 2>&1; then
    echo "bench: decision_road_bench --tech engine failed; the last lines of its log:" >&2
    tail -n 20 "$results/decision_road_bench_engine.log" >&2
    failed+=("decision_road_bench --tech engine")
  fi
fi

status=0
# The engine daemon beside clamd on a generated corpus: first pass, archives of ten members
# each, re-scans through the scan cache, and a set of 100,000 patterns (speed and resident
# memory); then the product's own on-demand scan job beside clamdscan --multiscan, two passes,
# over plain files and over the archives.
# They provision a data folder and take a private engine run folder, which needs root.
scanbench=$build/bin/hx_scanbench
echo
if [ "$(id -u)" -ne 0 ]; then
  echo "bench: hx_scanbench rows skipped: they need root (a provisioned data folder and a private engine run folder)"
elif [ ! -x "$scanbench" ]; then
  echo "bench: hx_scanbench rows skipped: $scanbench was not built"
else
  for mode in "" --zip --rescan --many --product "--product --zip"; do
    echo "bench: hx_scanbench ${mode:-(first pass)}" >&2
    # The product's rows also go into the table.
    tag=${mode// /}
    report=()
    [[ $mode == --product* ]] && report=(--benchmark_out="$results/hx_scanbench${tag//--/_}.json")
    # shellcheck disable=SC2086 # the mode is one or two words
    if ! timeout --kill-after=10 3600 "$scanbench" $mode "${report[@]}" 2>"$results/hx_scanbench${tag}.log"; then
      echo "bench: hx_scanbench $mode failed; the last lines of $results/hx_scanbench${tag}.log:" >&2
      tail -n 20 "$results/hx_scanbench${tag}.log" >&2
      failed+=("hx_scanbench $mode")
      status=1
    fi
  done
fi
echo
python3 scripts/bench_table.py "$results"/*.json || status=1
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed programs: ${failed[*]}" >&2
  status=1
fi
exit $status
