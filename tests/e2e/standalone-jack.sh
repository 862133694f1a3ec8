#!/usr/bin/env bash
# The Pivor app as a musician meets it: started with a JACK server running, fed a known
# signal by another JACK client, closed with its own close button, started again.
#
#   standalone-jack.sh APP JACK_PROBE SETTINGS_TOOL
set -uo pipefail
app=$1 probe=$2 tool=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
source "$here/lib.sh"
e2e_init
settings="$HOME/.config/Pivor.settings"

# Plays the probe's signal through the app for a few seconds and checks the recording.
# Args: name, then "silent" or the expected DRIVE INPUT OUTPUT FM ALGO.
run_and_check() {
    local name=$1; shift
    "$probe" 6 "$work/$name.rec" >"$work/probe-$name.log" 2>&1 &
    local probe_pid=$!
    sleep 0.5
    start_app "$name" || { fail "$name: the app did not open its window"; return; }
    wait "$probe_pid"
    local verdict
    if [ "$1" = silent ]; then
        verdict=$("$probe" --check-silent "$work/$name.rec")
    else
        verdict=$("$probe" --check "$work/$name.rec" "$@")
    fi
    if [ $? -eq 0 ]; then pass "$name: $verdict"; else fail "$name: $verdict"; fi
}

start_jack || exit 1

# 1. A stored state with non-default values, JACK selected, input unmuted.
"$tool" write "$settings" --jack pivor-source pivor-sink --unmute --state 3.3 1.2 0.8 5.5 1 0
run_and_check restored 3.3 1.2 0.8 5.5 1
if close_app "$app_pid" "$(newest_window)"; then pass "closed by its close button"; else fail "close button"; fi
stored=$("$tool" read "$settings")
echo "$stored"
grep -q "filterState dissl=3.3 amp=1.2 make=0.8 d3=5.5 button=1 bypass=0" <<<"$stored" && pass "filterState stored on close" || fail "filterState after close"
grep -q "^windowX " <<<"$stored" && grep -q "^windowY " <<<"$stored" && pass "window position stored" || fail "window position"

# 2. Started again with what the first run stored: the same sound.
run_and_check restarted 3.3 1.2 0.8 5.5 1
close_app "$app_pid" "$(newest_window)" || fail "second close"

# 3. No "shouldMuteInput" in the file: the input starts muted.
"$tool" write "$settings" --jack pivor-source pivor-sink --state 3.3 1.2 0.8 5.5 1 0
run_and_check muted silent
close_app "$app_pid" "$(newest_window)" || fail "muted close"

# 4. A filterState that is not a tree: the defaults. A tree of another type is
# restored like Pivor's own: its "dissl" child of 9 sets Drive, the rest stay at
# their defaults.
for state in "garbage 1 0.88 1 1 0" "foreign 9 0.88 1 1 0"; do
    read -r kind values <<<"$state"
    "$tool" write "$settings" --jack pivor-source pivor-sink --unmute "--state-$kind"
    run_and_check "state-$kind" $values
    close_app "$app_pid" "$(newest_window)" || fail "$kind close"
    grep -q 'deviceType="JACK"' "$settings" && pass "$kind: the audio set-up was kept" || fail "$kind: audio set-up lost"
done

# 5. Two copies at once, each closed by its own button.
start_app first && first_pid=$app_pid && first_window=$(newest_window)
start_app second && second_pid=$app_pid && second_window=$(newest_window)
[ "$(app_windows | wc -l)" -eq 2 ] && pass "two copies run at once" || fail "two copies"
close_app "$second_pid" "$second_window" && close_app "$first_pid" "$first_window" && pass "both copies closed" || fail "closing two copies"

# 6. The JACK server killed under a running app, and starting with no server at all.
start_app jack-killed
stop_jack
sleep 3
if kill -0 "$app_pid" 2>/dev/null && [ -n "$(app_windows)" ]; then pass "survives the JACK server going away"; else fail "died with the JACK server"; fi
close_app "$app_pid" "$(newest_window)" || fail "close after JACK went away"

start_app no-server && pass "opens its window with no audio server" || fail "no audio server"
close_app "$app_pid" "$(newest_window)" || fail "close with no server"

# 7. A settings file that is not XML at all.
head -c 3000 /dev/urandom >"$settings"
start_app garbage-file && pass "opens its window with a garbage settings file" || fail "garbage settings file"
close_app "$app_pid" "$(newest_window)" || fail "close after garbage settings"

echo "$failures failed"
[ "$failures" -eq 0 ]
