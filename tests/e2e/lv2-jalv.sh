#!/usr/bin/env bash
# The LV2 bundle in Debian's jalv (GTK front end, the editor embedded through suil),
# against JACK's dummy driver: the editor must show, and jalv must quit cleanly.
# Also validates the bundle's metadata with lv2_validate.
#
#   lv2-jalv.sh LV2_FOLDER LV2_URI FIND_EDITOR
set -uo pipefail
lv2_folder=$(realpath "$1") uri=$2 find_editor=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
source "$here/lib.sh"
e2e_init

# The URI is absolute (hosts store it in sessions) and the one the build was given.
manifest="$lv2_folder/Pivor.lv2/manifest.ttl"
case "$uri" in https://*|http://*) pass "plug-in URI $uri is absolute" ;; *) fail "plug-in URI $uri" ;; esac
grep -q "^<$uri>" "$manifest" && pass "manifest names $uri" || fail "manifest does not name $uri"

# JUCE's .ttl generator writes a few statements that lv2_validate's schemas reject
# (doap on the plug-in, the UI's extension data and option feature, the program
# property); anything beyond those is ours and fails the test.
report=$(lv2_validate "$lv2_folder"/Pivor.lv2/*.ttl 2>&1)
known='doap#maintainer|doap#release|ui#noUserResize|options#interface|:Program'
unexpected=$(awk -v known="$known" '
    /^error:/ { if (block != "" && block !~ known) print block; block = $0; next }
    block != "" { block = block "\n" $0 }
    END { if (block != "" && block !~ known) print block }' <<<"$report" | grep -v "^Found ")
if [ -z "$unexpected" ]; then pass "lv2_validate: only the generator's known complaints ($(tail -1 <<<"$report"))"; else fail "lv2_validate: $unexpected"; fi

start_jack || exit 1
LV2_PATH="$lv2_folder" jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Pivor$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
sleep 2 # let the editor paint
import -window root "$work/jalv.png"
cp "$work/jalv.png" "${PIVOR_E2E_SHOTS:-/tmp}/pivor-jalv.png" 2>/dev/null
if [ -n "$window" ] && found=$("$find_editor" "$work/jalv.png"); then pass "jalv shows the editor: $found"; else fail "no editor in jalv's window"; cat "$work/jalv.log"; fi

# Quit as a user does, File then Quit in jalv's menu, and expect a clean exit.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 20)) $((Y + 12)) click 1
sleep 1
xdotool mousemove $((X + 44)) $((Y + 62)) click 1
for _ in $(seq 100); do
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$jalv_pid" 2>/dev/null; then
    fail "jalv still running after File, Quit"
else
    wait "$jalv_pid"; status=$?
    [ "$status" -eq 0 ] && pass "jalv quit cleanly" || fail "jalv exited with $status"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
