#!/usr/bin/env bash
# Builds a desktop release: the host with the client compiled in, as a
# relocatable application directory, packed as a gzip tar archive, signed with
# minisign, and the release manifest (latest.json) that the updater reads.
#
# Usage: scripts/release.sh --secret-key FILE --base-url URL --out DIR [options]
#   --secret-key FILE   minisign secret key (unencrypted, or minisign asks for
#                       its password); its public key must be the one the
#                       host is built with
#   --public-key FILE   the matching public key (default: FILE with .pub
#                       instead of .key); a full build compiles it in
#   --base-url URL      where the archives will be downloaded from, e.g.
#                       https://chat.example.com/downloads/desktop
#   --out DIR           the release directory: the archive and latest.json
#                       are written there (the service's --releases-dir)
#   --version X.Y.Z     the release's version (default: the project's)
#   --notes TEXT        release notes for the manifest
#   --host-binary FILE  package this already-built host instead of building
#                       one (its updater key must match); the version is
#                       stamped into the copy
#   --build-dir DIR     build directory of a full build (default build-release)
# A full build also takes MURVANE_SERVICE_ORIGIN and MURVANE_UPDATER_ENDPOINT
# from the environment.
set -euo pipefail
cd "$(dirname "$0")/.."

die() {
  echo "release: $*" >&2
  exit 1
}

secret_key="" public_key="" base_url="" out="" version="" notes="" host_binary=""
build_dir="build-release"
while [ $# -gt 0 ]; do
  case "$1" in
    --secret-key) secret_key=$2; shift 2 ;;
    --public-key) public_key=$2; shift 2 ;;
    --base-url) base_url=${2%/}; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --host-binary) host_binary=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    *) die "unknown option $1 (see the comment at the top of scripts/release.sh)" ;;
  esac
done
[ -n "$secret_key" ] && [ -f "$secret_key" ] || die "--secret-key FILE is required"
[ -n "$base_url" ] || die "--base-url URL is required"
[ -n "$out" ] || die "--out DIR is required"
[ -n "$public_key" ] || public_key="${secret_key%.key}.pub"
project_version=$(sed -n 's/^project(murvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || version=$project_version
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$ ]] ||
  die "--version must be a semantic version, not '$version'"
[ "${#version}" -le 40 ] || die "the version is longer than the version slot (40 characters)"

case "$(uname -m)" in
  x86_64 | amd64) arch=x86_64 ;;
  aarch64 | arm64) arch=aarch64 ;;
  *) arch=$(uname -m) ;;
esac
bundle=dir
target="linux-$arch-$bundle"

if [ -z "$host_binary" ]; then
  [ -f "$public_key" ] || die "no public key at $public_key (--public-key FILE)"
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-}
  dist="$build_dir/client-dist"
  npx vite build --config client/vite.config.ts --outDir "$dist" --emptyOutDir
  cmake -G Ninja -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMURVANE_BUILD_SERVICE=OFF \
    -DMURVANE_CLIENT_DIST="$(realpath "$dist")" \
    -DMURVANE_UPDATER_PUBLIC_KEY="$(base64 -w0 "$public_key")" \
    ${MURVANE_SERVICE_ORIGIN:+-DMURVANE_SERVICE_ORIGIN="$MURVANE_SERVICE_ORIGIN"} \
    ${MURVANE_UPDATER_ENDPOINT:+-DMURVANE_UPDATER_ENDPOINT="$MURVANE_UPDATER_ENDPOINT"}
  cmake --build "$build_dir" --target murvane
  host_binary="$build_dir/host/app/murvane"
fi
[ -x "$host_binary" ] || die "no host executable at $host_binary"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
app="$stage/murvane"
mkdir -p "$app/icons"
cp "$host_binary" "$app/murvane"
chmod 0755 "$app/murvane"
# Debug information stays with the build; the version slot is in the data.
if command -v strip >/dev/null; then strip --strip-debug "$app/murvane"; fi
cp assets/icons/128x128.png "$app/icons/murvane.png"

# The version lives in a fixed slot of the executable (host/app/app_version.cpp):
# the marker, the version, NUL padding. Exactly one slot must be there.
MARKER="MURVANE-VERSION-SLOT:" VERSION="$version" perl -0777 -i -pe '
  BEGIN { binmode STDIN; binmode STDOUT; }
  my $marker = $ENV{MARKER};
  my $count = () = /\Q$marker\E[0-9A-Za-z.+-]+\0/g;
  die "release: expected one version slot in the executable, found $count\n" if $count != 1;
  s{\Q$marker\E([0-9A-Za-z.+-]+)(\0+)}{
    my $room = length($1) + length($2);
    die "release: the version does not fit the slot\n" if length($ENV{VERSION}) >= $room;
    $marker . $ENV{VERSION} . ("\0" x ($room - length($ENV{VERSION})))
  }e;
' "$app/murvane"

# Marks the directory as one the updater may replace.
printf '{"product":"Murvane","version":"%s","target":"%s"}\n' "$version" "$target" \
  >"$app/murvane-installation.json"
cat >"$app/murvane.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Murvane
Exec=murvane %u
Icon=murvane
Terminal=false
Categories=Network;Chat;
MimeType=x-scheme-handler/murvane;
DESKTOP

mkdir -p "$out"
archive_name="murvane-$version-linux-$arch.tar.gz"
archive="$out/$archive_name"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$stage" -czf "$archive" murvane
rm -f "$archive.minisig"
minisign -S -s "$secret_key" -m "$archive" -x "$archive.minisig" \
  -t "murvane $version $target" >/dev/null
if [ -f "$public_key" ]; then
  minisign -V -q -p "$public_key" -m "$archive" -x "$archive.minisig" ||
    die "the signature does not verify with $public_key"
fi

ARCHIVE_URL="$base_url/$archive_name" SIGNATURE="$(base64 -w0 "$archive.minisig")" \
  VERSION="$version" NOTES="$notes" TARGET="$target" \
  PUB_DATE="$(date -u +%Y-%m-%dT%H:%M:%SZ)" perl -MJSON::PP -e '
  my %manifest = (
    version => $ENV{VERSION},
    notes => $ENV{NOTES},
    pub_date => $ENV{PUB_DATE},
    platforms => { $ENV{TARGET} => { url => $ENV{ARCHIVE_URL}, signature => $ENV{SIGNATURE} } },
  );
  print JSON::PP->new->utf8->canonical->pretty->encode(\%manifest);
' >"$out/latest.json.tmp"
mv "$out/latest.json.tmp" "$out/latest.json"
echo "release: $archive ($version, $target) and $out/latest.json"
