# Shared by the Windows checks that run under wine (see CMakeLists.txt here): the tests'
# wine prefix, a private X display and PulseAudio server, screenshots, and the places
# on screen and in the app's window that the checks look at or click, named once here.
#
# The app checks are all called the same way and start with app_check_init "$@":
#   CHECK.sh PIVOR.EXE WINE_PREFIX WORK_DIR LINUX_TOOLS
# WORK_DIR keeps their screenshots, recordings and logs; LINUX_TOOLS is the Linux
# build's tests folder with pivor-find-editor and pivor-settings-tool.
# The installer checks build on this file (installer-lib.sh) and start with check_init,
# as app_check_init does.
#
# Every step fails the check: errexit holds in command substitutions too, and helpers
# that wait for something end the check themselves (fail) instead of returning a status
# for a caller to forget. Only wait_for is meant to be used as a condition.
#
# shellcheck shell=bash disable=SC2034 # the constants are for the checks that source it

set -euo pipefail
shopt -s inherit_errexit

# --- On screen ---------------------------------------------------------------------------
# The virtual screen; the app centres its window on it.
readonly SCREEN_SIZE=1024x768x24
# The editor is 400 x 400, at the bottom of the window inside its border; the title bar
# and, while the input is muted, the notice above the editor take the rest.
readonly EDITOR_SIZE=400
# The Options button at the title bar's left, from the window's inner top-left corner.
readonly OPTIONS_X=38 OPTIONS_Y=15
# The region below Options that the open menu covers (x, y, width, height from the
# window's top-left corner), and the least share of it that opening the menu changes.
readonly MENU_AREA=(40 20 150 80) MENU_MIN_CHANGE=0.3
# The menu's first item, Audio/MIDI Settings, from the menu's top-left corner.
readonly MENU_FIRST_ITEM_X=40 MENU_FIRST_ITEM_Y=12
# An empty spot at the settings dialog's bottom left, from its bottom-left corner:
# a click there gives the dialog the keyboard focus.
readonly DIALOG_EMPTY_X=40 DIALOG_EMPTY_Y=30
# JUCE draws the close button somewhere in this strip at the title bar's right end; the
# strip starts CLOSE_STRIP_LEFT pixels left of the window's right edge.
readonly CLOSE_STRIP_LEFT=64 CLOSE_STRIP_WIDTH=63 CLOSE_STRIP_HEIGHT=26
# The tone the private PulseAudio server plays into the app, and the rate it records at.
readonly TONE_HZ=440 RECORD_RATE=44100

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds, false when it has not
# within SECONDS. COMMAND is asked again and again: it should be quiet.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.25
    done
}

# --- wine --------------------------------------------------------------------------------

# wine_env PREFIX: wine in that prefix, 64-bit, quiet, with no Mono or Gecko install
# prompts, no crash debugger waiting for someone to answer it, and no menu entries or
# file types copied to the Linux desktop from the shortcuts that programs make.
wine_env() {
    export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winemenubuilder.exe="
}

# stop_wine: ends every program in the prefix and waits for its server to go, so that
# the next check starts a wine of its own, on its own display.
stop_wine() {
    local status=0
    wineserver -k 2>/dev/null || status=$?
    # 1: no server was running, nothing to end.
    [ "$status" -le 1 ] || fail "wineserver -k ended with status $status"
    wineserver -w
}

# The app's settings file in the prefix: %APPDATA%\Pivor\Pivor.settings.
settings_file() {
    echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Pivor/Pivor.settings"
}

# --- Every check under wine ----------------------------------------------------------------

# check_init WINE_PREFIX WORK_DIR: an empty WORK_DIR, a private home, no sound server,
# the prefix (which must exist), a private X display, and clean-up when the check ends.
check_init() {
    work=$2
    rm -rf "$work"
    mkdir -p "$work/home" "$work/xdg"
    chmod 700 "$work/xdg"
    # wine, PulseAudio and their clients keep their files here, not in the user's home.
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg"
    # No sound server unless the check starts its own: never the desktop's.
    export PULSE_SERVER="unix:$work/no-sound-server"
    wine_env "$1"
    [ -f "$WINEPREFIX/system.reg" ] ||
        fail "no wine prefix in $WINEPREFIX (the tests Windows.WinePrefix and Windows.InstallerPrefix make them)"
    xvfb_pid="" pulse_pid="" app_pid=""
    trap check_cleanup EXIT
    start_x
}

# Only what the check started: the prefix's programs, its Xvfb and PulseAudio. Keeps the
# check's status, or fails it if wine would not stop.
check_cleanup() {
    check_cleanup_with $?
}

check_cleanup_with() {
    local status=$1
    set +e
    # The screen as the check left it, to see what went wrong.
    [ "$status" -eq 0 ] || [ -z "$xvfb_pid" ] || shot at-failure
    (stop_wine) || status=1 # in a subshell: its fail must not skip the rest here
    [ -z "$pulse_pid" ] || kill "$pulse_pid"
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid"
    wait
    echo "Screenshots, recordings and logs: $work"
    exit "$status"
}

# The screen is SCREEN_SIZE unless the check sets screen_size before check_init.
start_x() {
    Xvfb -displayfd 3 -screen 0 "${screen_size:-$SCREEN_SIZE}" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
}

# A private PulseAudio server: a null sink as the speakers, and another null sink
# playing a sine whose monitor is the microphone.
start_pulse() {
    export PULSE_SERVER="unix:$work/pulse-native"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        -L "module-native-protocol-unix socket=$work/pulse-native auth-anonymous=1" \
        -L "module-null-sink sink_name=pivor_speakers" \
        -L "module-null-sink sink_name=pivor_tone" \
        -L "module-sine sink=pivor_tone frequency=$TONE_HZ" >"$work/pulseaudio.log" 2>&1 &
    pulse_pid=$!
    wait_for 10 pulse_answers || fail "PulseAudio did not start: $(cat "$work/pulseaudio.log")"
    pactl set-default-sink pivor_speakers
    pactl set-default-source pivor_tone.monitor
}

pulse_answers() { pactl info >/dev/null 2>&1; }

# --- The app checks ----------------------------------------------------------------------

app_check_init() {
    [ $# -eq 4 ] || fail "usage: $0 PIVOR.EXE WINE_PREFIX WORK_DIR LINUX_TOOLS"
    app=$1
    find_editor="$4/pivor-find-editor" settings_tool="$4/pivor-settings-tool"
    for tool in "$find_editor" "$settings_tool"; do
        [ -x "$tool" ] || fail "no $tool: build the Linux tree, then configure this build" \
            "with -DPIVOR_LINUX_TOOLS=LINUX_BUILD/tests (scripts/windows/test.sh does)"
    done
    check_init "$2" "$3"
    # Each check starts as a first start: no settings from an earlier one.
    rm -rf "$(dirname "$(settings_file)")"
}

# record SECONDS SOURCE NAME: SECONDS of SOURCE as NAME.raw (stereo s16le).
record() {
    local status=0
    timeout "$1" parec -d "$2" --format=s16le --rate="$RECORD_RATE" --channels=2 --raw >"$work/$3.raw" || status=$?
    # 124: timeout ended it, as it should.
    [ "$status" -eq 124 ] || fail "parec on $2 stopped by itself (status $status)"
}

# find_window TITLE SECONDS: sets window to the first visible window whose title
# matches TITLE (a regular expression).
find_window() {
    local deadline=$((SECONDS + $2))
    until window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$window" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no window titled $1 after $2 s"
        sleep 0.25
    done
}

# window_geometry WINDOW: sets X, Y, WIDTH and HEIGHT.
window_geometry() {
    local shell
    shell=$(xdotool getwindowgeometry --shell "$1")
    eval "$shell"
}

# start_app NAME: Pivor.exe under wine, its output in NAME.log; sets app_pid, and
# app_window once the window titled Pivor shows.
start_app() {
    app_log="$work/$1.log"
    wine "$app" >"$app_log" 2>&1 &
    app_pid=$!
    wait_for 60 app_window_shows || fail "no window titled Pivor within a minute: $(cat "$app_log")"
    find_window '^Pivor$' 1
    app_window=$window
}

app_window_shows() {
    kill -0 "$app_pid" 2>/dev/null || fail "Pivor.exe exited before showing its window: $(cat "$app_log")"
    xdotool search --onlyvisible --name '^Pivor$' >/dev/null 2>&1
}

# wait_app_exit SECONDS: fails unless the app ends within SECONDS, with status 0.
wait_app_exit() {
    local status=0
    wait_for "$1" app_ended || fail "Pivor.exe still running $1 s later"
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "Pivor.exe exited with status $status"
}

app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# shot NAME: the whole screen as NAME.png.
shot() {
    import -display "$DISPLAY" -window root "$work/$1.png"
}

# click X Y: move there, let JUCE see the pointer arrive, then press and release.
click() {
    xdotool mousemove "$1" "$2"
    sleep 0.4
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}

# editor_in_place NAME [SCALE]: waits until the screen (NAME.png) shows the editor (at
# SCALE device pixels per editor pixel, 1 by default), then checks that it sits where
# the window puts it: at the bottom, inside the border. Once it has passed, the window
# has painted.
editor_in_place() {
    local deadline=$((SECONDS + 20)) found status border expected scale=${2:-1}
    local size=$((EDITOR_SIZE * scale))
    while :; do
        shot "$1"
        status=0
        found=$("$find_editor" "$work/$1.png" --scale "$scale") || status=$?
        [ "$status" -ne 0 ] || break
        [ "$status" -eq 1 ] || fail "pivor-find-editor failed on $1.png (status $status)"
        [ "$SECONDS" -lt "$deadline" ] || fail "no editor on screen after 20 s (see $1.png)"
        sleep 0.5
    done
    window_geometry "$app_window"
    border=$(((WIDTH - size) / 2))
    expected="editor at $((X + border)),$((Y + HEIGHT - border - size))"
    echo "window at $X,$Y, $WIDTH x $HEIGHT; $found"
    [[ "$found" == "$expected "* ]] || fail "expected the $expected"
}

# changed_share A.png B.png X Y W H: the share of the region's pixels that differ by
# more than 24 of 255 in some colour between two screenshots.
changed_share() {
    convert "$1" "$2" -crop "${5}x${6}+${3}+${4}" +repage -compose difference -composite \
        -separate -evaluate-sequence max -threshold 9.4% -format '%[fx:mean]' info:
}

# red_centre PNG X Y W H: "X Y" on screen of the centre of the reddish pixels in the
# region; fails when there are fewer than six of them.
red_centre() {
    local pixels
    pixels=$(convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:-)
    # Lines of "x,y: (r,g,b) ..." after one header line.
    awk -F '[,:() ]+' -v x0="$2" -v y0="$3" '
        NR > 1 && $3 >= 120 && $4 <= 70 && $5 <= 80 { sx += $1; sy += $2; n++ }
        END { if (n < 6) exit 1; printf "%d %d\n", x0 + sx / n + 0.5, y0 + sy / n + 0.5 }' <<<"$pixels" ||
        fail "no reddish close button in ${4}x${5}+${2}+${3} of $1"
}
