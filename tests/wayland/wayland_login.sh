#!/usr/bin/env bash
# The application on Qt's Wayland platform under weston's headless back-end: it reaches the
# login screen and grabs its own window (wayland_login.png).
#   wayland_login.sh <acceptance_app>
# Runs inside tests/run-with-secret-service, which gives it a private XDG_RUNTIME_DIR and HOME.
set -euo pipefail
app="$1"
tmp="$(mktemp -d)"
weston_pid=""
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2> /dev/null || true
        wait "$weston_pid" 2> /dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

socket="ombrix-wayland-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
    > "$tmp/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$weston_pid" 2> /dev/null || break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not start:" >&2; cat "$tmp/weston.log" >&2; exit 1; }

# Wayland only: no X display to fall back on. The widgets draw into shared-memory buffers, so
# Qt is told to skip its EGL probe: on a machine without a GPU that probe loads Mesa's software
# driver and unloads it again, and what the driver leaves behind is reported against a module
# that is gone, which no suppression can name.
unset DISPLAY
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none

commands='["start"]
["leaveWelcome"]
["finishSetUp"]
["advance",2000]
["waitRoute","Login",20000]
["shoot","wayland_login"]
["quit"]'
printf '%s\n' "$commands" | "$app" > "$tmp/answers" 2> "$tmp/app.log" || {
    echo "the application failed on Wayland:" >&2
    cat "$tmp/app.log" >&2
    exit 1
}
cat "$tmp/answers"
expected=$(printf '%s\n' "$commands" | wc -l)
ok=$(grep -c '"ok":true' "$tmp/answers" || true)
if [ "$ok" -ne "$expected" ]; then
    echo "$ok of $expected commands succeeded" >&2
    cat "$tmp/app.log" >&2
    exit 1
fi
echo "wayland: login screen reached and grabbed"
