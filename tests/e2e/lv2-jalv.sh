#!/usr/bin/env bash
# The LV2 bundle in Debian's jalv (GTK front end, the editor embedded through suil),
# against JACK's dummy driver: the editor must show, follow a control port set by
# jalv and a click of its own, and jalv must quit cleanly.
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

# The metadata is generated from the parameter table; the validator must have
# nothing at all to say about it.
report=$(lv2_validate "$lv2_folder"/Pivor.lv2/*.ttl 2>&1)
if grep -q "^Found 0 errors" <<<"$report" && ! grep -q "^error" <<<"$report"; then
    pass "lv2_validate: $(grep '^Found' <<<"$report")"
else
    fail "lv2_validate: $report"
fi

start_jack || exit 1
# Algo switched on from jalv's command line: the plug-in takes its control port and
# the editor shows the switch on.
LV2_PATH="$lv2_folder" jalv.gtk3 -c button=1 "$uri" >"$work/jalv.log" 2>&1 &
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
read -r ex ey < <(sed -n 's/^editor at \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$found")
ex=${ex:-0} ey=${ey:-0}

# A switch's indicator square is drawn white beside it only while the switch is on;
# the left edge of Algo's runs through (20, 275) and Bypass's through (20, 225).
white_at() {
    local rgb
    rgb=$(convert "$1" -crop "1x1+$((ex + $2))+$((ey + $3))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
    [ "$rgb" = "#FFFFFF" ]
}
white_at "$work/jalv.png" 20 275 && pass "the editor shows Algo on, as set through its port" || fail "Algo's indicator is not lit"
white_at "$work/jalv.png" 20 225 && fail "Bypass's indicator is lit before any click" || pass "Bypass is off"

# A click on the Bypass switch inside jalv's window switches it on in the editor.
xdotool mousemove $((ex + 25)) $((ey + 225)) click 1
sleep 1
import -window root "$work/jalv-bypass.png"
white_at "$work/jalv-bypass.png" 20 225 && pass "a click on Bypass switches it on" || fail "Bypass did not follow the click"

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
