#!/bin/bash
# The accounts part of provisioning (run by provision.sh as root, by scripts/bootstrap.sh, and
# by tests that run the web proxy): the system group halvex, which owns the clients' keys, and
# the web proxy's account SquidProxy with a group of its own and no login. Does nothing when
# both exist or when not run as root. Safe to run again and at the same time as itself.
#
# usage: provision-accounts.sh
set -euo pipefail
# Run by root: every program comes from the system's own folders, whatever the caller's PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

if [ $# -ne 0 ]; then
  echo "usage: $0" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || exit 0

# Creating them is serialised, because several provisionings (parallel tests, two installers)
# may find them missing at once; the lock lies in a folder only root writes, so nobody can
# plant a link for root to follow.
exec 9>/run/halvex-provision.lock
flock 9
getent group halvex >/dev/null || groupadd --system halvex
# The web proxy's account: its ACL helpers reach the service's ACL channel through its
# group, and nothing else of the product's (no other group). An account made meanwhile by
# someone outside the lock counts as made.
if ! getent passwd SquidProxy >/dev/null; then
  if getent group SquidProxy >/dev/null; then
    useradd --system --gid SquidProxy --no-create-home --shell /usr/sbin/nologin SquidProxy ||
      getent passwd SquidProxy >/dev/null
  else
    useradd --system --user-group --no-create-home --shell /usr/sbin/nologin SquidProxy ||
      getent passwd SquidProxy >/dev/null
  fi
fi
exec 9>&-
