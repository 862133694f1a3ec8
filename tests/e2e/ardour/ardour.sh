#!/usr/bin/env bash
# Pivor's VST3 and LV2 in a real DAW: Debian's Ardour 7.3, driven without its GUI
# through ardour7-lua and the dummy audio backend (48 kHz, 1024-frame blocks). For
# each format, session after session is created with Pivor on a stereo track, set
# from the host, saved, rendered, reopened in a fresh process, rendered again and
# closed; every exported sample is checked against the distortion's reference.
#
#   ardour.sh VST3_BUNDLE LV2_BUNDLE LV2_URI CHECKER
#
# PIVOR_ARDOUR_SESSIONS sets the number of sessions per format (20 by default).
set -uo pipefail
if [ $# -ne 4 ]; then
    echo "usage: $0 VST3_BUNDLE LV2_BUNDLE LV2_URI CHECKER"
    exit 2
fi
vst3_bundle=$(realpath "$1") lv2_bundle=$(realpath "$2") lv2_uri=$3 checker=$(realpath "$4")
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"
e2e_init
sessions=${PIVOR_ARDOUR_SESSIONS:-20}
started=$SECONDS
[[ "$sessions" =~ ^[1-9][0-9]*$ ]] || { fail "PIVOR_ARDOUR_SESSIONS=$sessions is not a count"; exit 1; }

# Ardour 7.3 can corrupt its own heap around an export and die after writing a
# complete file. Such a crash is retried, up to this many runs of the step;
# anything else fails at once.
max_runs=8
process_timeout=180

# A private home: no user plug-in cache, configuration or session list leaks in.
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
cp "$here/pivor-float.format" "$here/pivor-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"

scanner=/usr/lib/ardour7/ardour-vst3-scanner
wrapper=$(command -v ardour7-lua) || { fail "ardour7-lua is not installed"; exit 1; }
[ -x "$scanner" ] || { fail "$scanner is not installed"; exit 1; }
[ -x "$checker" ] || { fail "checker $checker is not executable"; exit 1; }

# ardour7-lua is a wrapper that sets Ardour's folders and execs its Lua tool. Ardour
# runs here with the same settings, except that its data folder is seen through a
# private copy without the stock export presets and formats: with those in place a
# quarter to a half of the processes died of a corrupted heap around their exports
# (with or without a plug-in); with only our own preset, about one in a few hundred.
ardour_exports=$(grep -E '^export [A-Z_]+=' "$wrapper")
luasession=$(sed -n 's/^exec \([^ ]*\) .*/\1/p' "$wrapper")
stock_data=$(eval "$ardour_exports"; echo "${ARDOUR_DATA_PATH:-}")
[ -x "$luasession" ] && [ -d "$stock_data/export" ] || { fail "unexpected ardour7-lua wrapper $wrapper"; exit 1; }
ardour_data="$work/ardour-data"
mkdir -p "$ardour_data/export"
for entry in "$stock_data"/*; do
    [ "${entry##*/}" = export ] || ln -s "$entry" "$ardour_data/"
done

# No display: with DISPLAY unset JUCE's X11 code opens ":0.0", and when a display
# server that some other program started there goes away, Xlib ends the whole
# process from under Ardour (seen as crashes in Ardour's VST3 tempo code at exit).
# An unused display number makes the plug-ins run as they do on a machine without X.
display=60000
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
export DISPLAY=":$display"

# Runs a command in Ardour's environment.
in_ardour_env() { (eval "$ardour_exports"; export ARDOUR_DATA_PATH="$ardour_data"; exec "$@"); }

# Stacks of crashed processes: from a core file where the kernel writes one next to
# the process, otherwise by running Ardour under gdb (slower, same result).
core_pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null)
if ! command -v gdb >/dev/null; then
    stacks=none
elif [[ "$core_pattern" != *"|"* && "$core_pattern" != */* ]] && (ulimit -c unlimited) 2>/dev/null; then
    stacks=core
else
    stacks=gdb
fi

# Pivor's parameters, as a user would set them: each row is Drive Input Output FM
# Algo, away from the defaults and from each other, so a value that goes astray or a
# mix-up between parameters shows in the sound. Sessions take the rows in turn.
settings=(
    "3.3 1.2 0.8 5.5 1"
    "7.25 0.5 0.66 2 0"
    "10 1.75 1 18 1"
    "6.123 0.7 0.35 12.34 0"
    "4.44 0.25 0.9 1 1"
)
defaults="1 0.88 1 1 0 0"

crash_reports=()
retried=0

# Copies a bundle into the private folders (the build rewrites it in place) and
# dates the copy back: Ardour's VST3 scanner skips a bundle whose times look no
# newer than its cache.
install_bundle() {
    rm -rf "$2"
    mkdir -p "$(dirname "$2")"
    cp -a "$1" "$2" && find "$2" -exec touch -h -d '1 hour ago' {} +
}

# Runs one Ardour process: session.lua with the given arguments, in RUN_DIR (where
# a core file would land). Sets run_status (exit status, 128 + signal, or 124 for a
# hang) and run_stack (the crashed thread's frames, empty after a clean exit).
ardour_process() {
    local run_dir=$1 log=$2
    shift 2
    rm -rf "$run_dir"
    mkdir -p "$run_dir"
    run_stack=""
    if [ "$stacks" = gdb ]; then
        # Symbols are read only after a stop, which keeps a clean run nearly as fast.
        (cd "$run_dir" && in_ardour_env timeout -k 10 "$process_timeout" gdb -q -batch -nx \
            -iex 'set print thread-events off' -iex 'set auto-solib-add off' -iex 'set startup-with-shell off' \
            -ex 'handle SIGPIPE nostop noprint pass' -ex run -ex sharedlibrary -x "$here/frames.py" -ex kill \
            --args "$luasession" "$here/session.lua" "$@") >"$log" 2>&1
        run_status=$?
        [ "$run_status" -eq 124 ] && return
        run_stack=$(grep -E '^frame [0-9]+: ' "$log")
        local code signal
        code=$(sed -n 's/^\[Inferior 1 (process [0-9]*) exited with code \([0-7]*\)\]$/\1/p' "$log" | tail -1)
        signal=$(sed -n 's/^.* received signal \(SIG[A-Z0-9]*\),.*$/\1/p' "$log" | tail -1)
        if [ -n "$signal" ]; then
            run_status=$((128 + $(kill -l "$signal")))
        elif [ -n "$code" ]; then
            run_status=$((8#$code)) # gdb prints it in octal
        elif grep -q '^\[Inferior 1 (process [0-9]*) exited normally\]$' "$log"; then
            run_status=0
        else
            run_status=1
        fi
        return
    fi
    # SIGABRT on a hang, so that the core shows where it hung. The outer subshell
    # keeps bash's own "Aborted" notice out of the test's output.
    ( (cd "$run_dir" && ulimit -c unlimited 2>/dev/null
        in_ardour_env timeout -s ABRT -k 15 "$process_timeout" "$luasession" "$here/session.lua" "$@") >"$log" 2>&1) 2>/dev/null
    run_status=$?
    local core
    core=$(find "$run_dir" -maxdepth 1 -name 'core*' -type f | head -1)
    if [ -n "$core" ]; then
        [ "$stacks" = core ] && run_stack=$(gdb -q -batch -nx -x "$here/frames.py" "$luasession" "$core" 2>/dev/null | grep -E '^frame [0-9]+: ')
        rm -f "$core"
    fi
}

# The first frames of a stack past the C library's own (abort, waits), on one line.
top_frames() {
    grep -v ' in /.*/libc\.so[.0-9]*$' <<<"$1" | head -6 | sed -E 's/^frame [0-9]+: //; s/ in .*\/([^/]+)$/ (\1)/' |
        paste -sd '|' | sed 's/|/ <- /g'
}

# Runs a session.lua step until it ends cleanly. Args: LABEL OUT_DIR RESET_FUNCTION
# then session.lua's arguments. Returns non-zero (after reporting) on a failure.
run_step() {
    local label=$1 out=$2 reset=$3
    shift 3
    local run signal written file
    for run in $(seq "$max_runs"); do
        "$reset"
        ardour_process "$out.run" "$out.log" "$@"
        if [ "$run_status" -eq 0 ] && [ -e "$out/done" ]; then
            return 0
        fi
        if [ "$run_status" -lt 124 ] || [ "$run_status" -eq 125 ] || [ "$run_status" -eq 126 ] || [ "$run_status" -eq 127 ]; then
            fail "$label: Ardour exited with status $run_status"
            grep -v "Ignored format" "$out.log" | tail -15
            return 1
        fi
        if [ "$run_status" -eq 124 ]; then signal="a hang (aborted after ${process_timeout}s)"; else signal="SIG$(kill -l $((run_status - 128)) 2>/dev/null)"; fi
        if grep -qE 'Pivor\.(vst3|lv2)/' <<<"$run_stack"; then
            fail "$label: crash ($signal) in Pivor's code: $(top_frames "$run_stack")"
            echo "$run_stack"
            return 1
        fi
        if [ -z "$run_stack" ]; then
            fail "$label: crash ($signal) without a stack to tell whose it is ($stacks)"
            grep -v "Ignored format" "$out.log" | tail -15
            return 1
        fi
        # Ardour's own frames only: retried when it came after a complete export.
        written=""
        for file in "$out"/*.wav; do
            [ -e "$file" ] && "$checker" complete "$file" >/dev/null && written="$written ${file##*/}"
        done
        if [ -z "$written" ]; then
            fail "$label: Ardour crashed ($signal) before any complete export"
            echo "$run_stack"
            return 1
        fi
        crash_reports+=("$label, run $run: $signal after writing$written: $(top_frames "$run_stack")")
        retried=$((retried + 1))
        echo "retrying $label: Ardour crashed ($signal) after a complete export"
    done
    fail "$label: Ardour crashed $max_runs times in a row after its exports"
    return 1
}

# One checker verdict: its last line for a pass, all of it for a failure. Passes are
# printed for the first session; later sessions print one line for all of theirs.
check() {
    local label=$1
    shift
    local verdict
    if verdict=$("$checker" "$@" 2>&1); then
        [ "$verbose" = 1 ] && pass "$label: $(tail -1 <<<"$verdict")"
        checks=$((checks + 1))
        return 0
    fi
    fail "$label"
    echo "$verdict"
    return 1
}

# One session: created, rendered, reopened, rendered again. Args: FORMAT NUMBER.
run_session() {
    local format=$1 number=$2
    local fmt=${format,,} dir="$work/$format/session-$number"
    local values=${settings[$(((number - 1) % ${#settings[@]}))]}
    local plugin=$([ "$format" = VST3 ] && echo Pivor || echo "$lv2_uri")
    local label="$format session $number" host src
    verbose=$([ "$number" -eq 1 ] && echo 1 || echo 0)
    checks=0
    host=$("$checker" host-values "$fmt" $values 0) || { fail "$label: host values for $values"; return 1; }

    reset_create() { rm -rf "$dir/session" "$dir/create"; mkdir -p "$dir/create"; }
    reset_reopen() { rm -rf "$dir/reopen"; mkdir -p "$dir/reopen"; }

    run_step "$label, created" "$dir/create" reset_create \
        create "$dir/session" "$dir/create" "$format" "$plugin" "$checker" $host || return 1
    mapfile -t src <"$dir/create/sources.txt"
    check "$label: on insertion, Pivor's defaults" \
        controls "$fmt" "$dir/create/controls-defaults.txt" $defaults 0 || return 1
    check "$label: set from the host to $values" \
        controls "$fmt" "$dir/create/controls-set.txt" $values 0 0 || return 1
    check "$label: the render matches the reference" \
        compare formula "$fmt" "$dir/create/controls-set.txt" "${src[@]}" "$dir/create/create.wav" || return 1

    local bypass=$([ "$number" -eq 1 ] && echo 1 || echo 0)
    run_step "$label, reopened" "$dir/reopen" reset_reopen \
        reopen "$dir/session" "$dir/reopen" "$format" "$plugin" "$checker" "$bypass" || return 1
    mapfile -t src <"$dir/reopen/sources.txt"
    check "$label: reopened in a new process, still $values" \
        controls "$fmt" "$dir/reopen/controls-reopened.txt" $values 0 0 || return 1
    check "$label: after reopening the render matches the reference" \
        compare formula "$fmt" "$dir/reopen/controls-reopened.txt" "${src[@]}" "$dir/reopen/reopen.wav" || return 1

    if [ "$bypass" = 1 ]; then
        local own_bypass="${values} 1" designated=$([ "$format" = VST3 ] && echo 1 || echo 0)
        check "$label: deactivated by Ardour, the plug-in passes audio bit for bit" \
            compare identity "$fmt" none "${src[@]}" "$dir/reopen/daw-deactivated.wav" || return 1
        check "$label: disabled by Ardour, the values kept (host bypass $designated)" \
            controls "$fmt" "$dir/reopen/controls-daw-disabled.txt" $values 0 "$designated" || return 1
        check "$label: disabled by Ardour, the plug-in passes audio bit for bit" \
            compare identity "$fmt" none "${src[@]}" "$dir/reopen/daw-disabled.wav" || return 1
        check "$label: Pivor's own Bypass set on from the host" \
            controls "$fmt" "$dir/reopen/controls-own-bypass.txt" $own_bypass 0 || return 1
        check "$label: with Pivor's own Bypass on, audio passes bit for bit" \
            compare identity "$fmt" none "${src[@]}" "$dir/reopen/own-bypass.wav" || return 1
    else
        pass "$label ($values): $checks checks"
    fi
    rm -rf "$dir" # a session and its renders take a few megabytes
}

run_format() {
    local format=$1 failed_before=$failures first=$SECONDS number
    for number in $(seq "$sessions"); do
        run_session "$format" "$number" || break
    done
    [ "$failures" -eq "$failed_before" ] && pass "$format: $sessions sessions created, saved, reopened and closed ($((SECONDS - first)) s)"
}

# --- VST3 -------------------------------------------------------------------------
# Headless Ardour reads only its plug-in cache, which the scanner writes.
vst3_copy="$HOME/.vst3/Pivor.vst3"
if install_bundle "$vst3_bundle" "$vst3_copy" &&
    in_ardour_env "$scanner" -f -q "$vst3_copy" >"$work/vst3-scan.log" 2>&1 &&
    grep -qs 'name="Pivor"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i; then
    pass "VST3: Ardour's scanner lists Pivor"
    run_format VST3
else
    fail "VST3: Ardour's scanner did not list $vst3_bundle"
    cat "$work/vst3-scan.log"
fi

# --- LV2 --------------------------------------------------------------------------
# Ardour finds LV2 bundles through LV2_PATH (lilv), so only the private copy counts.
export LV2_PATH="$work/lv2"
if install_bundle "$lv2_bundle" "$LV2_PATH/Pivor.lv2"; then
    run_format LV2
else
    fail "LV2: cannot copy $lv2_bundle"
fi

echo "Ardour crashes after a complete export, retried: $retried"
for report in "${crash_reports[@]}"; do echo "  $report"; done
echo "$((SECONDS - started)) s for $sessions sessions per format (crash stacks: $stacks)"
echo "$failures failed"
[ "$failures" -eq 0 ]
