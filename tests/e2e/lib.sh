# Shared helpers for the end-to-end scripts: a private X display, a private JACK
# server with the dummy driver, and a user's view of the app's window.

e2e_init() {
    work=$(mktemp -d /tmp/pivor-e2e.XXXXXX)
    trap e2e_cleanup EXIT
    export HOME="$work/home"
    mkdir -p "$HOME/.config"
    export JACK_DEFAULT_SERVER="pivor-e2e-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    failures=0
}

e2e_cleanup() {
    local pids
    pids=$(jobs -p)
    [ -n "$pids" ] && kill $pids 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}

pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Periods of 1024 frames: the 24-step fade-in then lasts half a second, long enough
# to be heard even when the app connects its ports late on a busy machine.
start_jack() {
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "jackd did not start"; cat "$work/jackd.log"; return 1
}

stop_jack() {
    kill "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
}

# The ids of the app's visible main windows.
app_windows() { xdotool search --onlyvisible --name '^Pivor$' 2>/dev/null; }

# Starts the app; sets app_pid. Waits until its window is on screen.
start_app() {
    local before count
    before=$(app_windows | wc -l)
    "$app" >"$work/app-$1.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 100); do
        count=$(app_windows | wc -l)
        [ "$count" -gt "$before" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || { echo "app exited"; cat "$work/app-$1.log"; return 1; }
        sleep 0.1
    done
    echo "no window"; return 1
}

# Closes the app as a user does: a click on the close button that JUCE draws at the
# right end of its own title bar. Then waits for the process to end.
close_app() {
    local pid=$1 window=$2 x y w
    eval "$(xdotool getwindowgeometry --shell "$window")"
    x=$((X + WIDTH - 20)); y=$((Y + 15))
    xdotool mousemove "$x" "$y" click 1
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    echo "app still running after the close click"; return 1
}

newest_window() { app_windows | tail -1; }
