#!/usr/bin/env bash
# The portable zip holds exactly four items: the app, the VST3 bundle, the licence and
# the read-me, the first three equal to the build's (and the repository's LICENSE), the
# read-me with Windows line ends, naming each item and the folder the bundle goes in.
#
#   portable-zip.sh ZIP WORK_DIR PRODUCT APP.exe BUNDLE LICENSE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
[ $# -eq 6 ] || fail "usage: $0 ZIP WORK_DIR PRODUCT APP.exe BUNDLE LICENSE"
zip=$1 work=$2 product=$3 app=$4 bundle=$5 license=$6
[ -f "$zip" ] || fail "no $zip: scripts/windows/build.sh makes it"
rm -rf "$work"
mkdir -p "$work/unpacked"

# Debian's own Python, as for pe-checks.py: -t reads every entry and checks its CRC.
/usr/bin/python3 -m zipfile -t "$zip"
/usr/bin/python3 -m zipfile -e "$zip" "$work/unpacked"
items=$(cd "$work/unpacked" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
echo "items: ${items//$'\n'/ }"
expected=$(printf '%s\n' "$product.exe" "$product.vst3" LICENSE.txt README.txt | LC_ALL=C sort)
[ "$items" = "$expected" ] || fail "the zip holds ${items//$'\n'/ }, not ${expected//$'\n'/ }"

cmp "$app" "$work/unpacked/$product.exe" || fail "$product.exe is not the build's"
diff -r "$bundle" "$work/unpacked/$product.vst3" || fail "$product.vst3 is not the build's bundle"
cmp "$license" "$work/unpacked/LICENSE.txt" || fail "LICENSE.txt is not the repository's LICENSE"

readme="$work/unpacked/README.txt"
lines=$(wc -l <"$readme")
crlf=$(awk '/\r$/ { n++ } END { print n + 0 }' "$readme")
[ "$crlf" -eq "$lines" ] || fail "README.txt: $crlf of $lines lines end in CR LF"
# shellcheck disable=SC1003 # a Windows folder, ending in a backslash
for name in "$product.exe" "$product.vst3" LICENSE.txt 'C:\Program Files\Common Files\VST3\'; do
    grep -qF "$name" "$readme" || fail "README.txt does not mention $name"
done
echo "README.txt: Windows line ends, names every item and the VST3 folder"
