#!/bin/bash
# Installs every Debian package that building, testing and running Halvex needs.
# Idempotent: when everything is present it costs one dpkg-query call.
set -euo pipefail
# It installs as root: every program comes from the system's own folders, whatever the
# caller's PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

# One package a line, sorted; every module adds what it needs here.
PACKAGES=(
  ccache
  cmake
  g++
  g++-multilib
  gcc-mingw-w64-i686
  gcc-multilib
  googletest
  gzip
  iproute2
  libbenchmark-dev
  libbenchmark-dev:i386
  libcurl4-openssl-dev
  libczmq-dev
  libgmock-dev
  libgtest-dev
  libidn-dev
  libidn12
  liblog4cplus-dev
  libpcre2-dev
  libpoco-dev
  libprotobuf-dev
  libsodium-dev
  libsqlcipher-dev
  libssl-dev
  libxerces-c-dev
  libxml2-dev:i386
  libzmq3-dev
  locales
  ninja-build
  nftables
  nlohmann-json3-dev
  p7zip-full
  pkg-config
  protobuf-compiler
  python3
  sqlcipher
  unicode-data
  unzip
  zip
  zlib1g-dev
  zlib1g-dev:i386
)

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
apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
