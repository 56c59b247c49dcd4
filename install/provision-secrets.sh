#!/bin/bash
# The secrets part of provisioning (run by provision.sh): the secrets file, root's alone
# (0600). Every entry of hx_secrets.defaults.json that the file lacks is added: the secrets
# that protect only this machine's files get a fresh random value, those shared with an
# outside peer their packaged value (SECRETS.md tells which is which). An entry already in
# the file is never changed, because what was enciphered under it must stay readable.
#
# usage: provision-secrets.sh SECRETS_FILE
set -euo pipefail
# Run by root: every program comes from the system's own folders, whatever the caller's PATH.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

if [ $# -ne 1 ]; then
  echo "usage: $0 SECRETS_FILE" >&2
  exit 2
fi
secrets=$1
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
defaults=$here/hx_secrets.defaults.json
umask 077

# The secrets drawn at random on each machine, with their length. The cipher and SQLCipher
# take any text; letters and digits also need no escaping in JSON, nor between the quotes of
# an SQL "PRAGMA key='...'" typed by hand.
declare -A generated=(
  [config.cipher.passphrase]=32
  [config.cipher.salt]=32
  [quarantine.archive.passphrase]=48
  [quarantine.archive.salt]=16
  [reports.db_key]=10
  [scheduler.db_key]=10
  [storage.db_key]=10
  [update.db_key]=10
  [vddb.cipher.passphrase]=32
  [vddb.cipher.salt]=32
)

# Letters and digits from the kernel's random source; tr keeps only the 62 wanted byte
# values, each as likely as the next, so every character is uniform.
random_text() {
  local length=$1 text=''
  while [ ${#text} -lt "$length" ]; do
    text+=$(head -c 256 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')
  done
  printf '%s' "${text:0:length}"
}

# Whether the file's object has an entry of that name. The names are plain dotted words,
# and only a name is followed by a colon, so no value can pass for one.
has_entry() {
  local pattern=${1//./\\.}
  grep -Eq "\"$pattern\"[[:space:]]*:" "$secrets"
}

text='{}'
if [ -e "$secrets" ]; then
  text=$(<"$secrets")
  if [[ "$text" != *'{'* ]]; then
    echo "provision: $secrets is not a JSON object; repair or remove it" >&2
    exit 1
  fi
fi

# The defaults file holds one entry a line, as shipped.
added=()
number=0
while IFS= read -r line || [ -n "$line" ]; do
  number=$((number + 1))
  if [[ "$line" =~ ^[[:space:]]*[{}]?[[:space:]]*$ ]]; then
    continue
  fi
  if ! [[ "$line" =~ ^[[:space:]]*\"([^\"]+)\":[[:space:]]*(\".*\"),?[[:space:]]*$ ]]; then
    echo "provision: line $number of $defaults is not one \"name\": \"value\" entry" >&2
    exit 1
  fi
  name=${BASH_REMATCH[1]}
  value=${BASH_REMATCH[2]}
  length=${generated[$name]-}
  unset "generated[$name]"
  if [ -e "$secrets" ] && has_entry "$name"; then
    continue
  fi
  if [ -n "$length" ]; then
    value="\"$(random_text "$length")\""
  fi
  added+=("  \"$name\": $value")
done <"$defaults"

if [ ${#generated[@]} -ne 0 ]; then
  echo "provision: $defaults lacks the generated secrets ${!generated[*]}" >&2
  exit 1
fi

if [ ${#added[@]} -ne 0 ]; then
  entries=$(printf '%s,\n' "${added[@]}")
  entries=${entries%,}
  inner=${text#*\{}
  if [[ "${inner//[[:space:]]/}" == '}'* ]]; then
    # An empty object keeps nothing but its braces.
    text="{"$'\n'"$entries"$'\n'"}"
  else
    text="${text%%\{*}{"$'\n'"$entries,$inner"
  fi
  # Written whole or not at all: temporary file, fsync, rename.
  tmp=$(mktemp "$(dirname -- "$secrets")/.hx_secrets.json.XXXXXX")
  trap 'rm -f "$tmp"' EXIT
  printf '%s\n' "$text" >"$tmp"
  sync "$tmp"
  mv -f "$tmp" "$secrets"
  trap - EXIT
fi
chmod 0600 "$secrets"
