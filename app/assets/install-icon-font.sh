#!/usr/bin/env bash
# Installs the icon font (Font Awesome Free: solid, regular and brand styles) from the npm
# registry into a cache folder outside the repository and prints that folder's webfonts path.
# Quiet and instant when the pinned version is already there. The build copies the three font
# files into bin/data/assets/fonts; they are never committed.
#   install-icon-font.sh            install if needed, print the webfonts folder
#   install-icon-font.sh --print    print the webfonts folder only (no install)
set -euo pipefail

version="6.7.2"
cache="${VELMORA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora}/icon-font/fontawesome-free-$version"
webfonts="$cache/node_modules/@fortawesome/fontawesome-free/webfonts"
files=(fa-solid-900.ttf fa-regular-400.ttf fa-brands-400.ttf)

have_all() {
  for f in "${files[@]}"; do [ -s "$webfonts/$f" ] || return 1; done
}

if [ "${1:-}" = "--print" ] || have_all; then
  echo "$webfonts"
  exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "install-icon-font: npm is missing (Debian package npm)" >&2
  exit 1
fi
mkdir -p "$cache"
echo "install-icon-font: installing @fortawesome/fontawesome-free@$version into $cache" >&2
npm install --prefix "$cache" --no-save --no-audit --no-fund --no-package-lock --silent \
  "@fortawesome/fontawesome-free@$version" >&2
have_all || { echo "install-icon-font: the package has no TrueType fonts" >&2; exit 1; }
echo "$webfonts"
