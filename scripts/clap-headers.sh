#!/usr/bin/env bash
# Makes the CLAP headers available to the build and prints the folder that holds
# clap/clap.h. Debian has no CLAP package, but its qtractor source package carries
# the CLAP headers (MIT licence) under src/clap/include; this fetches that source
# package once into a cache outside the project and checks the headers' version.
#
# apt-get source needs a deb-src entry. Rather than touching the system's sources,
# this writes a private apt configuration (its own source list, lists and cache
# folders) whose one entry is the archive and suite the system already takes its
# own main packages from, so no address is written into the project.
#
# Usage: scripts/clap-headers.sh [CACHE_FOLDER]
#   default cache: ${XDG_CACHE_HOME:-~/.cache}/pivor/clap
set -euo pipefail

package=qtractor
want_major=1
want_minor=1

cache="${1:-${XDG_CACHE_HOME:-$HOME/.cache}/pivor/clap}"
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

headers_version() { # folder with clap/version.h -> "major.minor.revision"
    awk '$1 == "#define" && $2 ~ /^CLAP_VERSION_(MAJOR|MINOR|REVISION)$/ {
             gsub(/[^0-9]/, "", $3); v[$2] = $3 }
         END { print v["CLAP_VERSION_MAJOR"] "." v["CLAP_VERSION_MINOR"] "." v["CLAP_VERSION_REVISION"] }' \
        "$1/clap/version.h"
}

find_headers() {
    local h
    for h in "$cache"/"$package"-*/src/clap/include; do
        [ -f "$h/clap/clap.h" ] && [ -f "$h/clap/version.h" ] && { echo "$h"; return 0; }
    done
    return 1
}

if ! include=$(find_headers); then
    command -v dpkg-source >/dev/null || {
        echo "dpkg-source is missing (Debian package dpkg-dev)" >&2
        exit 1
    }
    . /etc/os-release
    suite="${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}"
    arch=$(dpkg --print-architecture)
    # The archive apt takes this suite's main packages from, as apt itself reports it.
    archive=$(apt-cache policy | awk -v want="$suite/main" -v arch="$arch" \
        '$3 == want && $4 == arch { print $2; exit }')
    [ -n "$archive" ] || {
        echo "apt has no $suite/main archive to take the $package source package from" >&2
        exit 1
    }

    apt_dir="$cache/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
    signed=""
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    [ -f "$keyring" ] && signed="[signed-by=$keyring] "
    echo "deb-src ${signed}${archive} ${suite} main" >"$apt_dir/sources.list"
    apt_options=(
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/parts"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
        -o "Debug::NoLocking=1"
    )
    # As root, apt would hand the download to its own user, who may not write here.
    [ "$(id -u)" -ne 0 ] || apt_options+=(-o "APT::Sandbox::User=root")
    echo "Fetching the $package source package from $archive ($suite) for its CLAP headers" >&2
    apt-get "${apt_options[@]}" -qq update >&2
    work=$(mktemp -d "$cache/fetch.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && apt-get "${apt_options[@]}" -qq source "$package/$suite" >&2)
    for d in "$work"/"$package"-*/; do
        [ -d "$d" ] && mv "$d" "$cache/"
    done
    include=$(find_headers) || {
        echo "the $package source package has no CLAP headers under src/clap/include" >&2
        exit 1
    }
fi

version=$(headers_version "$include")
IFS=. read -r major minor _ <<<"$version"
if [ "$major" != "$want_major" ] || [ "$minor" -lt "$want_minor" ]; then
    echo "the CLAP headers in $include are version $version; Pivor needs $want_major.$want_minor or a later $want_major.x" >&2
    exit 1
fi
echo "$include"
