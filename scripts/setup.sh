#!/usr/bin/env bash
# Installs what the project needs on Debian 12, for a purpose:
#   scripts/setup.sh run    building and running the launcher (scripts/deps/run/)
#   scripts/setup.sh test   that and every test stage (scripts/deps/test/)
# then a Node new enough for the web UI (scripts/setup-node.sh). Packages are installed with
# sudo when not run as root. A stamp in .cache/setup records the lists of the last complete
# set-up, so that a later run with the same lists checks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/env.sh

purpose=${1:-test}
case "$purpose" in
  run) lists=(scripts/deps/run/*.txt) ;;
  test) lists=(scripts/deps/run/*.txt scripts/deps/test/*.txt) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

stamp=".cache/setup/$purpose.stamp"
fingerprint=$(cat "${lists[@]}" scripts/deps/node.env scripts/setup.sh scripts/setup-node.sh | sha256sum | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" = "$fingerprint" ] && bash scripts/setup-node.sh check; then
  exit 0
fi

# Runs a command as root: directly, or through sudo.
as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo > /dev/null; then
    sudo "$@" || {
      echo "setup: '$*' failed under sudo; installing packages needs root or sudo rights for $(id -un)" >&2
      return 1
    }
  else
    echo "setup: installing packages needs root: run this as root, or install sudo and give $(id -un) sudo rights" >&2
    return 1
  fi
}

mapfile -t packages < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
# Without a usable Node, Debian's nodejs and npm (those that are missing), which then fetch a
# newer one.
if ! bash scripts/setup-node.sh check; then
  command -v node > /dev/null || packages+=(nodejs)
  command -v npm > /dev/null || packages+=(npm)
fi
mapfile -t missing < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
  awk '$1 == "ii" { print $2 }' | sort -u | comm -13 - <(printf '%s\n' "${packages[@]}" | sort -u))
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash scripts/setup-node.sh install

mkdir -p "$(dirname "$stamp")"
echo "$fingerprint" > "$stamp"
