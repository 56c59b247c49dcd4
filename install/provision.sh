#!/usr/bin/env bash
# Lays down a data folder for Halvex: etc/, log/, run/ and share/ (0750), the secrets file
# (0600, from the shipped defaults, never overwritten), the enciphered installation copy of
# the configuration, the service API's keys (etc/keys/) and the catalog database (rebuilt
# from the shipped catalogs). Safe to run again.
#
# usage: provision.sh DATA_FOLDER INSTALLATION_FOLDER
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 DATA_FOLDER INSTALLATION_FOLDER" >&2
  exit 2
fi
data=$1
app=$2
here=$(cd "$(dirname "$0")" && pwd)
conftool=$app/bin/hx_conftool
xmlcatalog=$app/bin/hx_xmlcatalog

for tool in "$conftool" "$xmlcatalog"; do
  if [ ! -x "$tool" ]; then
    echo "provision: $tool is missing; install the programs first" >&2
    exit 1
  fi
done

umask 077
install -d -m 0750 "$data" "$data/etc" "$data/log" "$data/run" "$data/share"

secrets=$data/etc/hx_secrets.json
if [ ! -e "$secrets" ]; then
  install -m 0600 "$here/hx_secrets.defaults.json" "$secrets"
fi

# The service reads its installation copy through the same cipher as its own file.
APP_DATAPATH=$data "$conftool" --secrets "$secrets" encrypt \
  "$here/hx_service.conf.install.json" "$data/etc/hx_service.conf.install"
chmod 0600 "$data/etc/hx_service.conf.install"

# The scan engine's working folder, lock file and daemon configuration.
"$here/provision-engine.sh" "$data" "$app"

# The service API's CURVE certificates and the allow-list of client keys. The clients' secret
# halves are for the group halvex; a local installation without that group uses the caller's.
keygen=$app/bin/hx_api_keygen
if [ ! -x "$keygen" ]; then
  echo "provision: $keygen is missing; install the programs first" >&2
  exit 1
fi
group=halvex
getent group "$group" >/dev/null || group=$(id -gn)
"$keygen" "$data/etc/keys" --group "$group"

# The catalog database is built whole beside its place and then renamed over it, so a
# rerun leaves exactly one row per catalog and a failed run leaves the old database.
catalogs=$data/etc/xml_catalog.db
building=$(mktemp "$data/etc/.xml_catalog.db.XXXXXX")
trap 'rm -f "$building"' EXIT
APP_DATAPATH=$data "$xmlcatalog" --db "$building" create
APP_DATAPATH=$data "$xmlcatalog" --db "$building" add 1 "$here/catalogs/decision_tree.xml"
APP_DATAPATH=$data "$xmlcatalog" --db "$building" add 2 "$here/catalogs/behaviour_rules.xml"
APP_DATAPATH=$data "$xmlcatalog" --db "$building" add 3 "$here/catalogs/product_definition.xml"
chmod 0600 "$building"
mv -f "$building" "$catalogs"
trap - EXIT
