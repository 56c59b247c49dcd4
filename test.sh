#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every test.
#   --fuzz  instead builds the fuzz configuration (scripts/fuzz.sh) and runs each fuzz target
#           for 30 s and the harness's self-test.
# The exit status is ctest's.
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" = "--fuzz" ]; then
  scripts/bootstrap.sh --fuzz
  scripts/fuzz.sh build
  cd "${HX_FUZZ_BUILD_DIR:-build/fuzz}"
  exec ctest -L fuzz -j"$(nproc)" --output-on-failure --timeout 300
fi

scripts/bootstrap.sh

build=${HX_TEST_BUILD_DIR:-build/test}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHX_SANITIZE=ON -DHX_WERROR=ON -DHX_TEST_HOOKS=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

cd "$build"
exec ctest -j"$(nproc)" --output-on-failure --timeout 300
