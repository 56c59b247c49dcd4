#!/bin/bash
# Lays down a data folder for Halvex: the folder itself, etc/, log/ and run/ (0711: a client
# reaches a socket or file whose own mode lets it in, but lists nothing), share/ (0755), tmp/
# (0700: private copies of quarantined files on their way to the engine), downloads/ (0700:
# the upgrade script, which root runs), the
# system group halvex, the web proxy's account SquidProxy, the secrets file (0600; missing entries added, none ever changed), the
# enciphered installation copy of the configuration, the firewall's rule templates (0644), the
# service API's keys (etc/keys/, 0750 group halvex), the advanced-security engine's folder xev/
# (0700) with an empty daemon ini (0600) and its spool folder for files on their way to the
# engine (0700), the VPN daemon's etc/tunneld.conf (0600) and profile folders vpn/ and
# vpn/profiles/ (0700), and the catalog database (rebuilt from the shipped
# catalogs). Every file a client must not read is 0600. Safe to run again.
#
# The web proxy's configuration (etc/squid.conf, 0644, rendered once from the shipped
# template with the ports given or 3128, 3129 and 3130), its certificate and key (etc/squid/,
# the key 0600) and its log folder (log/squid/, 0750 SquidProxy) come with it.
#
# usage: provision.sh DATA_FOLDER INSTALLATION_FOLDER [--squid-ports HTTP,HTTPS,PROXY]
set -euo pipefail
# Run by root: every program comes from the system's own folders, whatever the caller's PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

usage() {
  echo "usage: $0 DATA_FOLDER INSTALLATION_FOLDER [--squid-ports HTTP,HTTPS,PROXY]" >&2
  exit 2
}
squid_ports=3128,3129,3130
if [ $# -eq 4 ] && [ "$3" = "--squid-ports" ]; then
  squid_ports=$4
elif [ $# -ne 2 ]; then
  usage
fi
# Three ports, each a number Squid can listen on; anything else is refused before anything
# is written.
if ! [[ $squid_ports =~ ^[0-9]{1,5},[0-9]{1,5},[0-9]{1,5}$ ]]; then
  usage
fi
IFS=, read -r http_port https_port proxy_port <<<"$squid_ports"
for port in "$http_port" "$https_port" "$proxy_port"; do
  if [ "$((10#$port))" -lt 1 ] || [ "$((10#$port))" -gt 65535 ]; then
    usage
  fi
done
data=$1
app=$2
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
conftool=$app/bin/hx_conftool
xmlcatalog=$app/bin/hx_xmlcatalog

for tool in "$conftool" "$xmlcatalog"; do
  if [ ! -x "$tool" ]; then
    echo "provision: $tool is missing; install the programs first" >&2
    exit 1
  fi
done

# The installed build's version (share/hx_version.info, written by the build) goes into the
# installation copy and, since that copy is read only when the service has no file of its
# own, into the service's file as well: an installation over an older one reports the
# version now installed. A version file that does not hold both values in their forms is
# refused before anything is written.
version_file=$app/share/hx_version.info
versions=$(python3 -c 'import re, sys
values = {}
try:
    lines = open(sys.argv[1]).read().splitlines()
except FileNotFoundError:
    sys.exit(0)
for line in lines:
    key, sep, value = line.partition("=")
    if sep:
        values[key] = value
version = values.get("product.version", "")
build = values.get("product.build.version", "")
if not re.fullmatch(r"[0-9]{2}\.[0-9]{2}\.[0-9]{2}\.[0-9]{4}", version) or not re.fullmatch(r"[A-Za-z0-9._+-]{1,64}", build):
    sys.exit("provision: " + sys.argv[1] + " does not hold a product.version nn.nn.nn.nnnn and a product.build.version")
print(version, build)' "$version_file")
if [ -z "$versions" ]; then
  echo "provision: $version_file is missing; the installation reports no version" >&2
fi
read -r product_version build_version <<<"$versions" || true

umask 077
install -d -m 0711 "$data" "$data/etc" "$data/log" "$data/run"
install -d -m 0755 "$data/share"
# The GUI's images follow the product's brand: the service re-points this link when the brand
# changes; a fresh installation starts with brand 0.
# The link is followed from the data folder, so it names the installation absolutely.
if [ ! -e "$data/share/resources.dat" ] && [ ! -L "$data/share/resources.dat" ]; then
  ln -s "$(CDPATH='' cd -- "$app" && pwd)/share/resources.0.dat" "$data/share/resources.dat"
fi
install -d -m 0700 "$data/tmp"
# Downloads of the upgrade script, which root runs from here.
install -d -m 0700 "$data/downloads"

# The clients' keys belong to the group halvex; the web proxy runs as SquidProxy.
group=halvex
"$here/provision-accounts.sh"
# A local installation made without root and without that group uses the caller's.
getent group "$group" >/dev/null || group=$(id -gn)

secrets=$data/etc/hx_secrets.json
"$here/provision-secrets.sh" "$secrets"

# The installation time (100-ns ticks since 1582-10-15 UTC) is set once: a later provisioning
# keeps the value of the existing copy. The service's first start takes it into its own file.
install_copy=$data/etc/hx_service.conf.install
installed=
if [ -f "$install_copy" ]; then
  installed=$(APP_DATAPATH=$data "$conftool" --secrets "$secrets" decrypt "$install_copy" 2>/dev/null |
    python3 -c 'import json, sys
value = json.load(sys.stdin).get("default", {}).get("product", {}).get("install", {}).get("datetime", {}).get("user_value")
print(value if isinstance(value, int) and not isinstance(value, bool) and value > 0 else "")' 2>/dev/null || true)
fi
if [ -z "$installed" ]; then
  installed=$(( $(date -u +%s) * 10000000 + 122192928000000000 ))
fi
updated=
plain=$(mktemp "$data/tmp/conf.XXXXXX")
trap 'rm -f "$plain" ${updated:+"$updated"}' EXIT
python3 -c 'import json, sys
conf = json.load(open(sys.argv[1]))
conf["default"]["product"]["install"]["datetime"]["user_value"] = int(sys.argv[2])
if sys.argv[4]:
    conf["default"]["product"]["version"]["user_value"] = sys.argv[4]
    conf["default"]["product"]["build"]["version"]["user_value"] = sys.argv[5]
json.dump(conf, open(sys.argv[3], "w"), indent=2)' "$here/hx_service.conf.install.json" "$installed" "$plain" \
  "${product_version:-}" "${build_version:-}"
# The service reads its installation copy through the same cipher as its own file.
APP_DATAPATH=$data "$conftool" --secrets "$secrets" encrypt "$plain" "$install_copy"
chmod 0600 "$install_copy"

service_conf=$data/etc/hx_service.conf
# A file the tool cannot read is left alone: the service itself falls back from it.
if [ -n "${product_version:-}" ] && [ -f "$service_conf" ] &&
  APP_DATAPATH=$data "$conftool" --secrets "$secrets" decrypt "$service_conf" >"$plain" 2>/dev/null; then
  python3 -c 'import json, sys
conf = json.load(open(sys.argv[1]))
product = conf.setdefault("default", {}).setdefault("product", {})
product.setdefault("version", {})["user_value"] = sys.argv[2]
product.setdefault("build", {}).setdefault("version", {})["user_value"] = sys.argv[3]
json.dump(conf, open(sys.argv[1], "w"), indent=2)' "$plain" "$product_version" "$build_version"
  # Replaced whole, so that a provisioning cut short leaves the file as it was.
  updated=$(mktemp "$data/etc/.hx_service.conf.XXXXXX")
  APP_DATAPATH=$data "$conftool" --secrets "$secrets" encrypt "$plain" "$updated"
  chmod 0600 "$updated"
  mv -f "$updated" "$service_conf"
fi
rm -f "$plain"

# The web proxy: its configuration is the administrator's once it exists (the service edits
# its white list), so only a missing one is rendered. Squid reads its key as root before it
# drops to SquidProxy, which then writes only its log folder.
squid_conf=$data/etc/squid.conf
if [ ! -e "$squid_conf" ]; then
  rendering=$(mktemp "$data/etc/.squid.conf.XXXXXX")
  python3 -c 'import sys
text = open(sys.argv[1]).read()
for name, value in zip(("@DATA@", "@APP@", "@HTTP_PORT@", "@HTTPS_PORT@", "@PROXY_PORT@"), sys.argv[3:]):
    text = text.replace(name, value)
open(sys.argv[2], "w").write(text)' "$here/squid/squid.conf.in" "$rendering" \
    "$(CDPATH='' cd -- "$data" && pwd)/" "$(CDPATH='' cd -- "$app" && pwd)/" \
    "$((10#$http_port))" "$((10#$https_port))" "$((10#$proxy_port))"
  chmod 0644 "$rendering"
  mv -f "$rendering" "$squid_conf"
fi
install -d -m 0711 "$data/etc/squid"
if [ ! -s "$data/etc/squid/hx_proxy.key" ] || [ ! -s "$data/etc/squid/hx_proxy.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Halvex web proxy" \
    -keyout "$data/etc/squid/hx_proxy.key" -out "$data/etc/squid/hx_proxy.pem" 2>/dev/null
  chmod 0600 "$data/etc/squid/hx_proxy.key"
  chmod 0644 "$data/etc/squid/hx_proxy.pem"
fi
install -d -m 0750 "$data/log/squid"
if [ "$(id -u)" -eq 0 ] && getent passwd SquidProxy >/dev/null; then
  chown SquidProxy:SquidProxy "$data/log/squid"
fi
# Squid looks at the server's hello of a TLS connection whose client named no server only with
# a certificate store of its own; it never shows one of those certificates, since it never
# decrypts. The store is made once, for SquidProxy alone.
if [ ! -e "$data/etc/squid/ssl_db" ]; then
  /usr/lib/squid/security_file_certgen -c -s "$data/etc/squid/ssl_db" -M 4MB >/dev/null
  chmod -R go= "$data/etc/squid/ssl_db"
  if [ "$(id -u)" -eq 0 ] && getent passwd SquidProxy >/dev/null; then
    chown -R SquidProxy:SquidProxy "$data/etc/squid/ssl_db"
  fi
fi

# The firewall's rule templates; readable by all like the rest of the shipped rules.
install -m 0644 "$here/firewall/firewall.pf.conf" "$here/firewall/firewall_vpn.pf.conf" "$data/etc/"

# The scan engine's working folder, lock file and daemon configuration.
"$here/provision-engine.sh" "$data" "$app"

# The advanced-security engine's folder: its daemon keeps its socket and pid file there, so
# only root may enter. Its ini stays as an administrator left it.
install -d -m 0700 "$data/xev"
# Files go to the engine as private copies made here, never as the user's own path.
install -d -m 0700 "$data/xev/spool"
if [ ! -e "$data/xev/xevengine-daemon.ini" ]; then
  install -m 0600 /dev/null "$data/xev/xevengine-daemon.ini"
fi

# The VPN daemon's provider (the URL decides where the access token goes, so the file is
# root's alone and kept as an administrator left it) and its profiles, which only root reads.
if [ ! -e "$data/etc/tunneld.conf" ]; then
  printf 'provider_url=https://vpn.tivor.example/api/\n' >"$data/etc/tunneld.conf"
  chmod 0600 "$data/etc/tunneld.conf"
fi
install -d -m 0700 "$data/vpn" "$data/vpn/profiles"

# The service API's CURVE certificates and the allow-list of client keys. The clients' secret
# halves are for the group.
keygen=$app/bin/hx_api_keygen
if [ ! -x "$keygen" ]; then
  echo "provision: $keygen is missing; install the programs first" >&2
  exit 1
fi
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
