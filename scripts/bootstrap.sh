#!/bin/bash
# Installs every Debian package that building, testing and running Halvex needs.
# Idempotent: when everything is present it costs one dpkg-query call.
#   --bench  also installs the benchmarks' anchor (a foreign scanner daemon the scan
#            benchmark starts on its own), without starting its services or updating its
#            signatures; ./test.sh never asks for it.
#   --fuzz   also installs clang and its sanitizer and libFuzzer runtimes (./test.sh --fuzz).
set -euo pipefail
# It installs as root: every program comes from the system's own folders, whatever the
# caller's PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

# One package a line, sorted; every module adds what it needs here.
PACKAGES=(
  bsdiff
  ccache
  cmake
  curl
  desktop-file-utils
  fonts-vlgothic
  g++
  g++-multilib
  gcc-mingw-w64-i686
  gcc-multilib
  googletest
  gzip
  iso-flags-png-320x240
  imagemagick
  iproute2
  iputils-ping
  libbenchmark-dev
  libbenchmark-dev:i386
  libcurl4-openssl-dev
  libcurl4:i386
  libczmq-dev
  libgmock-dev
  libgtest-dev
  libidn-dev
  libidn12
  libidn2-0
  libidn2-dev
  libev-dev
  libjsonparser-dev
  liblog4cplus-dev
  libpcre2-dev
  libplist-dev
  libpoco-dev
  libqt5svg5-dev
  libprotobuf-dev
  libprotobuf-dev:i386
  libsodium-dev
  libsqlcipher-dev
  libssl-dev
  libssl-dev:i386
  libxerces-c-dev
  libxml2-dev:i386
  libzmq3-dev
  locales
  ninja-build
  nftables
  nlohmann-json3-dev
  openssl
  openvpn
  p7zip-full
  pkg-config
  poppler-utils
  publicsuffix
  protobuf-compiler
  python3
  qml-module-qtgraphicaleffects
  qml-module-qtqml-models2
  qml-module-qtquick-controls
  qml-module-qtquick-layouts
  qml-module-qtquick-window2
  qml-module-qtquick2
  qml-module-qttest
  qtbase5-dev
  qtdeclarative5-dev
  qtdeclarative5-dev-tools
  qttools5-dev-tools
  sqlcipher
  squid-openssl
  trayer
  unicode-data
  unzip
  xauth
  xdotool
  xvfb
  zip
  zlib1g-dev
  zlib1g-dev:i386
)

# The benchmarks' anchor, installed only with --bench.
BENCH_PACKAGES=(
  clamav-daemon
  clamdscan
)

# The fuzz build's compiler and runtimes (amd64 packages; they carry the i386 runtimes too),
# installed only with --fuzz.
FUZZ_PACKAGES=(
  clang
  libclang-rt-14-dev
)

case "${1:-}" in
  "") ;;
  --bench) ;;
  --fuzz) PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
  *)
    echo "usage: scripts/bootstrap.sh [--bench|--fuzz]" >&2
    exit 2
    ;;
esac

# Foreign architectures the build needs (dpkg --add-architecture).
ARCHITECTURES=(
  i386
)

missing_architectures() {
  local have
  have=" $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  for a in "${ARCHITECTURES[@]}"; do
    [[ "$have" == *" $a "* ]] || echo "$a"
  done
}

missing_packages() {
  # dpkg-query prints one line per known package; unknown ones go to stderr.
  local installed
  # dpkg-query fails for packages it has never seen; those are missing, not an error.
  installed=$( (dpkg-query -W -f='${binary:Package} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null || true) \
    | awk '$2 == "installed" { print $1 }' | sed 's/:amd64$//')
  for p in "${PACKAGES[@]}"; do
    grep -qxF "$p" <<<"$installed" || echo "$p"
  done
}

# The anchor's packages would start their daemons and schedule signature downloads: the
# updater is preseeded to manual and a policy-rc.d refuses every service start while they
# are installed (one that was already there is left as it was).
install_bench_anchor() {
  local installed
  installed=$( (dpkg-query -W -f='${binary:Package} ${db:Status-Status}\n' "${BENCH_PACKAGES[@]}" 2>/dev/null || true) \
    | awk '$2 == "installed" { print $1 }' | wc -l)
  [ "$installed" -eq ${#BENCH_PACKAGES[@]} ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "bootstrap: installing ${BENCH_PACKAGES[*]} needs root" >&2
    return 1
  fi
  exec 9>/run/halvex-bootstrap.lock
  flock 9
  local policy=/usr/sbin/policy-rc.d placed=false
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 0755 "$policy"
    placed=true
  fi
  local status=0
  echo "clamav-freshclam clamav-freshclam/autoupdate_freshclam select manual" | debconf-set-selections
  export DEBIAN_FRONTEND=noninteractive
  echo "bootstrap: installing ${BENCH_PACKAGES[*]}"
  apt-get update -qq || status=$?
  if [ $status -eq 0 ]; then
    apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${BENCH_PACKAGES[@]}" || status=$?
  fi
  if $placed; then
    rm -f "$policy"
  fi
  return $status
}

if [ "${1:-}" = "--bench" ]; then
  # The build's own packages first, in a run of their own.
  "$0"
  install_bench_anchor
  exit
fi

mapfile -t new_archs < <(missing_architectures)
mapfile -t missing < <(missing_packages)
if [ ${#new_archs[@]} -eq 0 ] && [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "bootstrap: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

# Several builds may bootstrap at once; one installs, the others wait and re-check. The lock
# lies in a folder only root writes: in the world-writable /var/lock anyone could plant a link
# there for root to follow.
exec 9>/run/halvex-bootstrap.lock
flock 9
mapfile -t new_archs < <(missing_architectures)
mapfile -t missing < <(missing_packages)
if [ ${#new_archs[@]} -eq 0 ] && [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
for a in "${new_archs[@]}"; do
  dpkg --add-architecture "$a"
done
echo "bootstrap: installing ${missing[*]}"
apt-get update -qq
# The product runs its own Squid on its own ports, and starts OpenVPN itself only for a
# connect: neither package's system service may start at installation or stay enabled (Squid
# would hold port 3128, OpenVPN would bring up tunnels of its own).
own_policy=
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
  chmod 0755 /usr/sbin/policy-rc.d
  own_policy=1
fi
status=0
apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" || status=$?
[ -z "$own_policy" ] || rm -f /usr/sbin/policy-rc.d
for unit in squid.service openvpn.service; do
  if [ -d /run/systemd/system ]; then
    systemctl disable --now "$unit" >/dev/null 2>&1 || true
  elif command -v systemctl >/dev/null; then
    systemctl disable "$unit" >/dev/null 2>&1 || true
  fi
done
[ "$status" -eq 0 ] || exit "$status"
