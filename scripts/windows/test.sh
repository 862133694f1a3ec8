#!/usr/bin/env bash
# Checks the cross-built Windows app and VST3 from the outside (build them first with
# scripts/windows/build.sh):
#   imports   Pivor.exe and the plug-in need only DLLs that come with Windows
#   version   the version block read back from Pivor.exe
#   icons     both icon groups, each with 16, 32, 48 (32 bpp) and 256 px (PNG) images
#   manifest  asInvoker and Common Controls 6
#   app       under wine on a private X display: the window, the editor's pixels, the
#             Options menu, and the close button writing Pivor.settings with the state
#   audio     with a private PulseAudio server: a 440 Hz tone at the app's input comes
#             out of its output, distorted
#   vst3      the bundle's Windows layout, its exports, and a probe of the project's own
#             (tests/windows/vst3-probe.cpp) listing the factory's classes under wine
# Everything runs in the build folder's windows-test/ (screenshots, recordings, logs)
# and a wine prefix of its own there. PIVOR_SKIP_WINDOWS=1 skips it all.
set -euo pipefail

if [ "${PIVOR_SKIP_WINDOWS:-}" = 1 ]; then
    echo "PIVOR_SKIP_WINDOWS=1: skipping the Windows checks"
    exit 0
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PIVOR_WINDOWS_BUILD_DIR:-$root/build-windows}"
app="$build/Pivor_artefacts/Release/Standalone/Pivor.exe"
bundle="$build/Pivor_artefacts/Release/VST3/Pivor.vst3"
plugin="$bundle/Contents/x86_64-win/Pivor.vst3"
inspect=(python3 "$root/tests/windows/inspect.py")
objdump=x86_64-w64-mingw32-objdump

"$root/scripts/windows/install-deps.sh" test
if [ ! -f "$app" ] || [ ! -d "$bundle" ]; then
    echo "No Windows build in $build: run scripts/windows/build.sh first" >&2
    exit 1
fi

work="$build/windows-test"
rm -rf "$work"
mkdir -p "$work/home" "$work/xdg"
chmod 700 "$work/xdg"
# Wine, PulseAudio and their clients keep their files here, not in the user's home.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg"
export WINEPREFIX="$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono/Gecko install prompts; no crash debugger waiting for someone to answer it.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="

passed=0
failed=0
check() {
    local name="$1"
    shift
    echo "--- $name"
    if "$@"; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        failed=$((failed + 1))
    fi
}

xvfb_pid=""
pulse_pid=""
cleanup() {
    # Only what this script started: its wine prefix's server, its Xvfb and PulseAudio.
    wineserver -k 2>/dev/null || true
    [ -z "$pulse_pid" ] || kill "$pulse_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# --- From the files ---------------------------------------------------------------------

imports_are_system() {
    local file="$1" dlls bad
    dlls=$("$objdump" -p "$file" | awk '/DLL Name:/ {print $3}')
    echo "$(basename "$file") imports: $(echo $dlls)"
    [ -n "$dlls" ] || return 1
    # Windows' own DLLs; a MinGW runtime (libstdc++, libgcc, winpthread) or zlib/png/jpeg
    # DLL here would mean the program does not start on a plain Windows.
    bad=$(echo "$dlls" | grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|shlwapi|version|wininet|winmm|ws2_32|wsock32|dxgi|d2d1|dwrite|msvcrt|rpcrt4|uuid|opengl32|dwmapi|crypt32|setupapi|uxtheme|api-ms-win-[a-z0-9-]+)\.dll$' || true)
    [ -z "$bad" ] || { echo "not system DLLs: $bad"; return 1; }
}

"${inspect[@]}" resources "$app" >"$work/resources.txt" || true
has() { grep -qxF "$1" "$work/resources.txt" || { echo "missing: $1"; return 1; }; }

version_block() {
    grep '^VERSION' "$work/resources.txt"
    has "VERSION fixed FILEVERSION 0.1.0.0" && has "VERSION fixed PRODUCTVERSION 0.1.0.0" \
        && has "VERSION string CompanyName=Osvane" && has "VERSION string FileDescription=Pivor" \
        && has "VERSION string ProductName=Pivor" && has "VERSION string FileVersion=0.1" \
        && has "VERSION string ProductVersion=0.1"
}

icon_groups() {
    grep '^ICONGROUP\|^FAIL' "$work/resources.txt" || true
    ! grep -q '^FAIL' "$work/resources.txt" \
        && has "ICONGROUP IDI_ICON1 16x16/32bpp/bmp 32x32/32bpp/bmp 48x48/32bpp/bmp 256x256/32bpp/png" \
        && has "ICONGROUP IDI_ICON2 16x16/32bpp/bmp 32x32/32bpp/bmp 48x48/32bpp/bmp 256x256/32bpp/png"
}

manifest() {
    grep '^MANIFEST' "$work/resources.txt"
    has "MANIFEST id 1" && has "MANIFEST requestedExecutionLevel=asInvoker" \
        && has "MANIFEST dependency Microsoft.Windows.Common-Controls 6.0.0.0"
}

check "imports: Pivor.exe needs only Windows' own DLLs" imports_are_system "$app"
check "version: the version block of Pivor.exe" version_block
check "icons: IDI_ICON1 and IDI_ICON2 with 16, 32, 48 and 256 px images" icon_groups
check "manifest: asInvoker, Common Controls 6.0.0.0" manifest

# --- Under wine ---------------------------------------------------------------------------

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start (see $work/xvfb.log)" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the wine prefix $WINEPREFIX"
    wineboot -i >"$work/wineboot.log" 2>&1
    wineserver -w
fi
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Pivor

shot() { # shot NAME: the whole screen as NAME.png and raw RGB NAME.rgb
    import -display "$DISPLAY" -window root "$work/$1.png"
    convert "$work/$1.png" -depth 8 "rgb:$work/$1.rgb"
}

find_window() { # find_window TITLE-REGEX [SECONDS]: the first window with that title
    local id
    for _ in $(seq $((${2:-20} * 4))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.25
    done
    return 1
}

start_app() { # start_app NAME: runs Pivor.exe under wine; its exit status lands in NAME.rc
    rm -f "$work/$1.rc"
    (
        set +e
        wine "$app" >"$work/$1.log" 2>&1
        echo $? >"$work/$1.rc"
    ) &
}

wait_exit() { # wait_exit NAME SECONDS
    for _ in $(seq $(($2 * 4))); do [ -f "$work/$1.rc" ] && return 0; sleep 0.25; done
    return 1
}

click() { # click X Y: move there, let JUCE see the pointer arrive, then press and release
    xdotool mousemove "$1" "$2"
    sleep 0.4
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}

close_app() { # close_app NAME WINDOW: the close button JUCE draws at the title bar's right end
    local X Y WIDTH HEIGHT SCREEN WINDOW pos
    eval "$(xdotool getwindowgeometry --shell "$2")"
    shot "$1-before-close"
    pos=$("${inspect[@]}" red "$work/$1-before-close.rgb" 1024 $((X + WIDTH - 64)) "$Y" 63 26) || return 1
    echo "close button at $pos"
    click ${pos% *} ${pos#* }
    wait_exit "$1" 60 || { echo "Pivor.exe still running a minute after its close button was clicked"; return 1; }
}

# Options, at the title bar's left, opens the app's menu; its first item opens the audio
# settings dialog. open_audio_settings NAME WINDOW leaves NAME-menu.png and
# NAME-settings-dialog.png behind.
open_audio_settings() {
    local X Y WIDTH HEIGHT SCREEN WINDOW border menu dialog changed
    eval "$(xdotool getwindowgeometry --shell "$2")"
    border=$(((WIDTH - 400) / 2))
    shot "$1-before-menu"
    click $((X + border + 38)) $((Y + border + 15))
    menu=$(find_window '^menu$' 5) || { echo "no menu after clicking Options"; return 1; }
    sleep 0.5
    shot "$1-menu"
    changed=$("${inspect[@]}" changed "$work/$1-before-menu.rgb" "$work/$1-menu.rgb" 1024 $((X + 40)) $((Y + 20)) 150 80)
    echo "menu $menu opened; $changed of the area below Options changed"
    awk -v c="$changed" 'BEGIN { exit !(c >= 0.3) }' || { echo "the menu did not show"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    click $((X + 40)) $((Y + 12))
    dialog=$(find_window '^Audio/MIDI Settings$' 10) || { echo "the menu's first item did not open Audio/MIDI Settings"; return 1; }
    sleep 1
    shot "$1-settings-dialog"
    echo "Audio/MIDI Settings dialog $dialog opened from the menu"
}

# Escape closes the dialog once it has the keyboard focus (a click on its empty left side).
close_audio_settings() {
    local X Y WIDTH HEIGHT SCREEN WINDOW dialog
    dialog=$(find_window '^Audio/MIDI Settings$' 1) || return 1
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    click $((X + 40)) $((Y + HEIGHT - 30))
    xdotool key Escape
    for _ in $(seq 20); do
        xdotool search --onlyvisible --name '^Audio/MIDI Settings$' >/dev/null 2>&1 || return 0
        sleep 0.25
    done
    echo "the settings dialog did not close"
    return 1
}

# The first start: no settings file and no sound server.
app_session() {
    local win X Y WIDTH HEIGHT SCREEN WINDOW ex ey settings
    export PULSE_SERVER="unix:$work/no-sound-server"
    start_app app
    win=$(find_window '^Pivor$' 60) || { echo "no window titled Pivor"; return 1; }
    sleep 3 # first paint
    eval "$(xdotool getwindowgeometry --shell "$win")"
    echo "window $win at $X,$Y, $WIDTH x $HEIGHT"
    shot app-window

    # The 400 x 400 editor fills the bottom of the window inside its border; the title
    # bar and, while the input is muted, the notice above the editor take the rest.
    local border=$(((WIDTH - 400) / 2))
    ex=$((X + border))
    ey=$((Y + HEIGHT - border - 400))
    echo "editor at $ex,$ey"
    "${inspect[@]}" editor "$work/app-window.rgb" 1024 "$ex" "$ey" || return 1

    open_audio_settings app "$win" && close_audio_settings || return 1

    close_app app "$win" || return 1
    settings=$(find "$WINEPREFIX/drive_c/users" -name Pivor.settings)
    echo "settings file: ${settings:-none}"
    [ -n "$settings" ] && [ "$(echo "$settings" | wc -l)" -eq 1 ] || return 1
    cp "$settings" "$work/Pivor.settings"
    "${inspect[@]}" state "$settings"
}

check "app: window, editor, Options menu, close button and saved settings under wine" app_session

# A second start with a private PulseAudio server: a null sink as the speakers, and
# another null sink playing a 440 Hz sine whose monitor is the microphone. The settings
# file unmutes the input (the app mutes it by default to avoid feedback).
audio_session() {
    local win settings_dir
    export PULSE_SERVER="unix:$work/pulse-native"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        -L "module-native-protocol-unix socket=$work/pulse-native auth-anonymous=1" \
        -L "module-null-sink sink_name=pivor_speakers" \
        -L "module-null-sink sink_name=pivor_tone" \
        -L "module-sine sink=pivor_tone frequency=440" >"$work/pulseaudio.log" 2>&1 &
    pulse_pid=$!
    for _ in $(seq 40); do pactl info >/dev/null 2>&1 && break; sleep 0.25; done
    pactl set-default-sink pivor_speakers && pactl set-default-source pivor_tone.monitor || return 1

    settings_dir=$(dirname "$(find "$WINEPREFIX/drive_c/users" -name Pivor.settings | head -n1)")
    [ -d "$settings_dir" ] || settings_dir="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Pivor"
    mkdir -p "$settings_dir"
    printf '%s' '<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="shouldMuteInput" val="0"/></PROPERTIES>' \
        >"$settings_dir/Pivor.settings"

    start_app audio
    win=$(find_window '^Pivor$' 60) || { echo "no window titled Pivor"; return 1; }
    # Wait for the app's streams: one playing into the speakers, one recording the tone.
    for _ in $(seq 40); do
        pactl list short sink-inputs | grep -q protocol-native && pactl list short source-outputs | grep -q protocol-native && break
        sleep 0.25
    done
    pactl list sink-inputs >"$work/pulse-playing.txt"
    pactl list source-outputs >"$work/pulse-recording.txt"
    # wine names its PulseAudio streams after the program: "Pivor".
    echo "playing: $(grep -h 'application.name' "$work/pulse-playing.txt" | xargs)"
    echo "recording: $(grep -h 'application.name' "$work/pulse-recording.txt" | xargs)"
    grep -q 'application.name = "Pivor"' "$work/pulse-playing.txt" \
        && grep -q 'application.name = "Pivor"' "$work/pulse-recording.txt" \
        || { echo "Pivor has no PulseAudio streams"; return 1; }
    sleep 1
    shot audio-window
    # Unmuted, there is no notice above the editor: the same skin one notice higher.
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$win")"
    "${inspect[@]}" editor "$work/audio-window.rgb" 1024 $((X + (WIDTH - 400) / 2)) $((Y + HEIGHT - (WIDTH - 400) / 2 - 400)) >/dev/null \
        || { echo "the editor is not where it should be in the unmuted window"; return 1; }
    timeout 3 parec -d pivor_speakers.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/output.raw" || true
    timeout 2 parec -d pivor_tone.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/input.raw" || true
    local ok=0
    "${inspect[@]}" tone "$work/output.raw" "$work/input.raw" 44100 440 || ok=1
    # For the record: the dialog shows the device the app opened.
    open_audio_settings audio "$win" && close_audio_settings || true
    close_app audio "$win" || true
    return $ok
}

check "audio: a 440 Hz tone at the input comes out distorted (PulseAudio under wine)" audio_session

# --- The VST3 -----------------------------------------------------------------------------

vst3_layout() {
    local exports
    [ -f "$plugin" ] || { echo "missing $plugin"; return 1; }
    "$objdump" -f "$plugin" | grep -q 'file format pei-x86-64' || { echo "not a 64-bit Windows module"; return 1; }
    exports=$("$objdump" -p "$plugin" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}')
    echo "exports: $(echo $exports)"
    echo "$exports" | grep -qx GetPluginFactory && imports_are_system "$plugin"
}

vst3_probe() {
    x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -static \
        -o "$work/vst3-probe.exe" "$root/tests/windows/vst3-probe.cpp" || return 1
    timeout 120 wine "$work/vst3-probe.exe" "$(winepath -w "$plugin")" >"$work/vst3-probe.txt" 2>"$work/vst3-probe.log" \
        || { cat "$work/vst3-probe.txt"; echo "the probe failed"; return 1; }
    cat "$work/vst3-probe.txt"
    grep -q '^factory: vendor="Osvane"' "$work/vst3-probe.txt" \
        && grep -qE '^class [0-9]+: category="Audio Module Class" name="Pivor" ' "$work/vst3-probe.txt" \
        && grep -qE '^class [0-9]+: subCategories="Fx\|Distortion" vendor="Osvane" version="0.1" ' "$work/vst3-probe.txt"
}

check "vst3: Pivor.vst3/Contents/x86_64-win/Pivor.vst3 exporting GetPluginFactory" vst3_layout
check "vst3: the probe lists an audio module class named Pivor" vst3_probe

echo "Screenshots, recordings and logs: $work"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
