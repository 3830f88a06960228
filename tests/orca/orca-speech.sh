#!/usr/bin/env bash
# What the Orca screen reader says in the window, read from its own debug log (its "SPEECH OUTPUT"
# lines), with the window driven from the keyboard and through the accessibility bus as a
# screen-reader user drives it: a parameter's slider, a block button switched off and on, the
# Master's button, a slider a controller moves, the Name box and a drop-down list, the window's
# menu opened from the keyboard, and the archive window's count of results. Runs on a virtual X
# screen with a session bus and the accessibility bus of its own. Skips (exit 77) where Orca or what it needs is not
# installed (scripts/deps.sh installs it all).
#
# Usage: orca-speech.sh PATH/TO/quellin
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quellin="$1"
python=/usr/bin/python3 # the system's, which has the accessibility bindings

if [ -z "${ORCA_SPEECH_INNER:-}" ]; then
    for tool in orca xvfb-run dbus-run-session xdotool "$python" /usr/libexec/at-spi-bus-launcher; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
            exit 77
        fi
    done
    if ! "$python" -c 'import pyatspi' 2>/dev/null; then
        echo "SKIP: python3-pyatspi is not installed (scripts/deps.sh installs it)"
        exit 77
    fi
    export ORCA_SPEECH_INNER=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quellin-orca.XXXXXX")"
pids=()
cleanup() {
    # Each process this script started, by its id, the window first; what has not ended after
    # five seconds is killed.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for _ in $(seq 50); do
        local running=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && running=1; done
        [ "$running" = 0 ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    # ORCA_SPEECH_LOGS=FOLDER keeps Orca's log and the window's output there.
    [ -n "${ORCA_SPEECH_LOGS:-}" ] && cp "$scratch/orca.log" "$scratch/quellin.log" "$ORCA_SPEECH_LOGS/" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# Nothing of the user's: settings, state, Orca's preferences and the runtime folder are the test's.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
# Speech itself is off: Orca still logs every utterance it would speak.
orca --replace --disable speech --user-prefs "$scratch/orca" --debug-file "$scratch/orca.log" >/dev/null 2>&1 &
pids+=($!)
"$python" "$here/orca_speech.py" wait-for-orca "$scratch/orca.log"

# One slider is moved by a controller, which it says.
printf 'Map=absolute 1 21 Graphic EQ: 62.5 Hz\n' >"$scratch/settings.controllers.cfg"
QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$quellin" --settings "$scratch/settings.cfg" >"$scratch/quellin.log" 2>&1 &
pids+=($!)

driven=0
"$python" "$here/orca_speech.py" drive || driven=1

# Orca writes its log out as it ends: the window goes first, then Orca, each by its own id. On a
# busy machine Orca takes many seconds to end, and one killed before it has written leaves the
# log short: it is given a minute.
stop() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 600); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    wait "$1" 2>/dev/null || true
}
stop "${pids[2]}"
stop "${pids[1]}"
"$python" "$here/orca_speech.py" check "$scratch/orca.log" && [ "$driven" = 0 ] || {
    echo "--- what Orca said ---"
    grep -o "SPEECH OUTPUT: '.*'" "$scratch/orca.log" || true
    exit 1
}
