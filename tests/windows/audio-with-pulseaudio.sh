#!/usr/bin/env bash
# The app with a private PulseAudio server: a tone at its input comes out of its
# output, distorted. The settings unmute the input (the app mutes it by default, to
# avoid feedback); the window then has no notice above the editor, which must still
# sit at its bottom.
#
#   audio-with-pulseaudio.sh PIVOR.EXE WINE_PREFIX WORK_DIR LINUX_TOOLS
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/lib.sh"
app_check_init "$@"

# wine names its PulseAudio streams after the program: one plays into the speakers,
# one records the tone.
pivor_streams() {
    pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "Pivor"' &&
        pactl list source-outputs 2>/dev/null | grep -q 'application.name = "Pivor"'
}

start_pulse
settings=$(settings_file)
mkdir -p "$(dirname "$settings")"
"$settings_tool" write "$settings" --unmute

start_app app
editor_in_place app-window
wait_for 10 pivor_streams || fail "Pivor has no PulseAudio streams"
pactl list sink-inputs >"$work/pulse-playing.txt"
pactl list source-outputs >"$work/pulse-recording.txt"
echo "playing: $(grep -h 'application.name' "$work/pulse-playing.txt" | xargs)"
echo "recording: $(grep -h 'application.name' "$work/pulse-recording.txt" | xargs)"

record 3 pivor_speakers.monitor output
record 2 pivor_tone.monitor input
"$here/tone-check.py" "$work/output.raw" "$work/input.raw" "$RECORD_RATE" "$TONE_HZ"
