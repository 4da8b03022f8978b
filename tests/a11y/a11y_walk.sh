#!/usr/bin/env bash
# The application under Xvfb with the accessibility bus, against the devnet and the daemon it
# installs, driven from the keyboard alone by an AT-SPI client (a11y_walk.py).
#   a11y_walk.sh <build dir>
# Runs inside tests/run-with-secret-service (a private session bus, keyring and HOME).
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
out="$build/screenshots"
mkdir -p "$out"
tmp="$(mktemp -d)"
pids=()
# The daemon the application installed into this run's private HOME: only processes whose
# executable is that very file.
daemon_exe="$HOME/operator_for_mac/ombrix-operator"
end_daemon() {
    local exe
    for proc in /proc/[0-9]*; do
        exe="$(readlink "$proc/exe" 2> /dev/null || true)"
        [ "$exe" = "$daemon_exe" ] && kill "${proc#/proc/}" 2> /dev/null || true
    done
}
cleanup() {
    end_daemon
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

token="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
admin="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
OMBRIX_BRIDGE_TOKEN="$token" OMBRIX_DEVNET_ADMIN_TOKEN="$admin" \
    "$build/bin/ombrix-devnet" --port 0 --invitations 1 --pace 0.2 --stakes-confirm-at-once \
    > "$tmp/devnet.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q '^DEVNET LISTENING' "$tmp/devnet.log" && break
    sleep 0.1
done
port="$(sed -n 's/^DEVNET LISTENING //p' "$tmp/devnet.log")"
[ -n "$port" ] || { cat "$tmp/devnet.log" >&2; exit 1; }

export OMBRIX_BRIDGE_TOKEN="$token" OMBRIX_BRIDGE_URL="http://127.0.0.1:$port/bridge"
export OMBRIX_EXPLORER_API_URL="http://127.0.0.1:$port" OMBRIX_PRICE_API_URL="http://127.0.0.1:$port"
export OMBRIX_EXPLORER_WEB_URL="http://127.0.0.1:$port"
export OMBRIX_OPERATOR_PACE=0.2 OMBRIX_OPERATOR_STEPS=10
export OMBRIX_OPERATOR_PORT="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
export A11Y_INVITATION_CODE="$(sed -n 's/^INVITATION CODE //p' "$tmp/devnet.log" | head -1)"
export A11Y_DEVNET_URL="http://127.0.0.1:$port" A11Y_DEVNET_ADMIN_TOKEN="$admin"
export A11Y_DEVNET="$build/bin/ombrix-devnet" A11Y_OUT="$out" A11Y_APP="$build/bin/ombrix"
export A11Y_TMP="$tmp"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb
export NO_AT_BRIDGE=0
unset WAYLAND_DISPLAY

# A display of its own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3> "$tmp/display" 2> "$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$tmp/display")"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
# The accessibility bus is up once the launcher answers its address.
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        > /dev/null 2>&1 && break
    sleep 0.1
done
/usr/bin/python3 "$here/a11y_walk.py" || { tail -n 60 "$tmp/a11y_app.log" >&2; exit 1; }
