#!/usr/bin/env bash
# Installs everything a build of Quillview needs on a Debian 12 machine: the Debian
# packages, and JUCE 8.0.6 as Debian 13's patched source package, unpacked into a cache
# outside the repository. Safe to run again: it skips whatever is already in place.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
CACHE_DIR="${QUILLVIEW_CACHE:-${HOME:-/root}/.cache/quillview}"
JUCE_DIR="$CACHE_DIR/juce-8.0.6"
HEROICONS_VERSION="2.2.0"
HEROICONS_DIR="$CACHE_DIR/heroicons-$HEROICONS_VERSION"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev
  libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev
  libfreetype-dev libfontconfig1-dev libgl-dev libjpeg-dev libpng-dev zlib1g-dev
  libflac-dev libvorbis-dev libogg-dev libfftw3-dev
  patch xvfb xauth x11-utils googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev valgrind
  debian-archive-keyring
)

# Ardour, only to check once that a real host loads the VST3 with its sidechain input
# (scripts/ardour-sidechain.sh): asked for with QUILLVIEW_WITH_ARDOUR=1, never by the tests.
if [ -n "${QUILLVIEW_WITH_ARDOUR:-}" ]; then PACKAGES+=(ardour); fi

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  "${SUDO[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q "${missing[@]}"
fi

# The outline icons of the toolbars: the published Heroicons set (MIT), from the npm registry
# with the machine's own npm client. The build embeds the SVG files it needs from here.
if [ -f "$HEROICONS_DIR/node_modules/heroicons/24/outline/pencil.svg" ]; then
  echo "bootstrap: heroicons $HEROICONS_VERSION already in $HEROICONS_DIR"
else
  if ! command -v npm >/dev/null; then
    echo "bootstrap: installing Debian's npm client"
    "${SUDO[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q npm
  fi
  rm -rf "$HEROICONS_DIR.partial"
  mkdir -p "$HEROICONS_DIR.partial"
  npm install --prefix "$HEROICONS_DIR.partial" --no-save --no-package-lock --ignore-scripts \
      "heroicons@$HEROICONS_VERSION"
  rm -rf "$HEROICONS_DIR"
  mv "$HEROICONS_DIR.partial" "$HEROICONS_DIR"
  echo "bootstrap: heroicons ready in $HEROICONS_DIR"
fi

# Changes carried on top of Debian's JUCE source, each a patch in scripts/juce-patches with a
# comment at its head saying what it changes and why. Each is applied once: a patch that is
# already in place reverses cleanly, and is left as it is. The build checks that they are in.
apply_juce_patches() {
  local patch_dir
  patch_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/juce-patches"
  for p in "$patch_dir"/*.patch; do
    [ -f "$p" ] || continue
    if patch -d "$JUCE_DIR" -p1 -R --dry-run --silent --force < "$p" >/dev/null 2>&1; then
      echo "bootstrap: $(basename "$p") already applied"
    else
      patch -d "$JUCE_DIR" -p1 --forward --silent < "$p"
      echo "bootstrap: applied $(basename "$p")"
    fi
  done
}

if [ -f "$JUCE_DIR/CMakeLists.txt" ]; then
  echo "bootstrap: JUCE source already in $JUCE_DIR"
  apply_juce_patches
  exit 0
fi

# The mirror is whatever Debian mirror this machine already uses; nothing is hard-coded.
mirror=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) { print $i; exit } }' \
           /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
           | awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }')
fi
if [ -z "$mirror" ]; then
  echo "bootstrap: no Debian mirror found in the apt sources" >&2
  exit 1
fi

work="$CACHE_DIR/apt-trixie"
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/src"
cat > "$work/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main
SOURCES
apt_opts=(
  -o Dir::Etc::SourceList="$work/sources.list"
  -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$work/lists"
  -o Dir::Cache="$work"
  -o Dir::Cache::archives="$work/archives"
  -o APT::Sandbox::User=root
)
apt-get "${apt_opts[@]}" update -q
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "juce=$JUCE_VERSION")

rm -rf "$JUCE_DIR.partial"
dpkg-source -x "$work/src"/juce_*.dsc "$JUCE_DIR.partial"
mv "$JUCE_DIR.partial" "$JUCE_DIR"
apply_juce_patches
echo "bootstrap: JUCE source ready in $JUCE_DIR"
