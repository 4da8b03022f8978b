#!/usr/bin/env bash
# Builds the Debian package, unpacks it with dpkg -x into a temporary root, checks what it
# holds, then runs the unpacked application offscreen with an empty home and a fresh keyring,
# configured through its INI file alone: it must load its plug-in, install the daemon from its
# assets into that home, and start it with the INI's services, so that the daemon stakes
# against a devnet.
#   installed_package_test.sh <build dir> <tests/run-with-secret-service> <acceptance_app>
set -euo pipefail

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Second pass, inside the private session: the application in the unpacked root, configured
# through its INI file alone, against a devnet; a stored session takes it through the daemon's
# start and key hand-over, and its daemon then stakes against the devnet.
if [ "${1:-}" = "--run-installed" ]; then
    root="$2"
    out="$3"
    build="$4"
    driver="$5"
    # Only the home and keyring of this session; nothing of the caller's set-up.
    while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep '^OMBRIX_' || true)
    unset QT_LOGGING_RULES
    export QT_QPA_PLATFORM=offscreen
    [ -z "$(ls -A "$HOME")" ] || fail "the home of the run is not empty"

    bridge_token="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    admin_token="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    OMBRIX_BRIDGE_TOKEN="$bridge_token" OMBRIX_DEVNET_ADMIN_TOKEN="$admin_token" \
        "$build/bin/ombrix-devnet" --port 0 --pace 0 --invitations 1 > "$out/devnet.log" 2>&1 &
    devnet=$!
    for _ in $(seq 100); do
        grep -q '^INVITATION CODE' "$out/devnet.log" && break
        sleep 0.1
    done
    port="$(sed -n 's/^DEVNET LISTENING //p' "$out/devnet.log")"
    code="$(sed -n 's/^INVITATION CODE //p' "$out/devnet.log" | head -1)"
    [ -n "$port" ] && [ -n "$code" ] || { cat "$out/devnet.log" >&2; kill "$devnet"; exit 1; }
    base="http://127.0.0.1:$port"
    admin() { OMBRIX_DEVNET_ADMIN_TOKEN="$admin_token" "$build/bin/ombrix-devnet" admin "$@" --url "$base"; }
    operator_port=""
    while [ -z "$operator_port" ]; do
        candidate=$((20000 + RANDOM % 20000))
        (exec 3<> "/dev/tcp/127.0.0.1/$candidate") 2> /dev/null || operator_port="$candidate"
    done

    # What a deployment writes: the services, the token and the daemon's port.
    mkdir -p "$XDG_CONFIG_HOME/ombrix"
    (umask 077 && cat > "$XDG_CONFIG_HOME/ombrix/ombrix.ini") << INI
[bridge]
url=$base/bridge
token=$bridge_token
[explorer]
apiUrl=$base
webUrl=$base
[price]
apiUrl=$base
[operator]
port=$operator_port
INI
    # An operator registered with the devnet, its session stored as an import leaves it.
    printf '["register","%s"]\n' "$code" |
        OMBRIX_BRIDGE_URL="$base/bridge" OMBRIX_BRIDGE_TOKEN="$bridge_token" \
            "$driver" > "$out/driver.log" 2> "$out/driver.err" || true
    main="$(sed -n 's/.*"mainAddress":"\([^"]*\)".*/\1/p' "$out/driver.log")"
    grep -q '"ok":true' "$out/driver.log" && [ -n "$main" ] ||
        fail "the operator could not be registered and stored: $(cat "$out/driver.log" "$out/driver.err")"
    admin fund "[{\"address\":\"$main\",\"amount\":150000000}]" > /dev/null ||
        fail "the devnet did not fund $main"

    # Its own process group, so the scripts it runs end with it. The daemon's run script has a
    # session of its own and outlives the application's quit: it is ended below.
    set -m
    "$root/usr/bin/ombrix" > "$out/app.log" 2>&1 &
    app=$!
    set +m
    daemon_home="$HOME/operator_for_mac"
    daemon_log="$daemon_home/.logs/virad-operator/operator.log"
    handed_over=""
    for _ in $(seq 1 3000); do
        kill -0 "$app" 2>/dev/null || break
        if grep -q "operator keys set for $main" "$daemon_log" 2>/dev/null; then
            handed_over=1
            break
        fi
        sleep 0.1
    done
    plugin_mapped=""
    grep -q " $root/usr/lib/libkorrin.so\$" "/proc/$app/maps" 2>/dev/null && plugin_mapped=1

    stake=""
    if [ -n "$handed_over" ]; then
        # The daemon the application started, asked as its owner asks (the cookie's token, from
        # a file, never on a command line): it stakes with the INI's bridge URL and token.
        (umask 077 && printf 'Authorization: Bearer %s\n' "$(cat "$daemon_home/auth/operator.cookie")" \
            > "$out/authorization")
        stake="$(curl -s -m 60 -X POST -H @"$out/authorization" \
            "http://127.0.0.1:$operator_port/operator/stake" || true)"
        daemon_pid="$(pgrep -u "$(id -u)" -f "^$daemon_home/ombrix-operator( |\$)" | head -1)"
        if [ -n "$daemon_pid" ] && tr '\0' ' ' < "/proc/$daemon_pid/cmdline" | grep -qF "$bridge_token"; then
            fail "the bridge token is on the daemon's command line"
        fi
    fi
    stakes="$(admin bridge_queryOperatorStakeStatus "{\"operator_addr\":\"$main\"}" 2>&1 || true)"
    kill -TERM -- "-$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    # As a logout would: this home's daemon, and only it.
    pkill -KILL -U "$(id -u)" -f "^$daemon_home/ombrix-operator( |\$)" 2>/dev/null || true
    kill "$devnet" 2>/dev/null || true
    wait "$devnet" 2>/dev/null || true

    [ -n "$handed_over" ] || fail "the application did not start its daemon and hand over the keys in 300 s"
    [ -n "$plugin_mapped" ] || fail "the application did not load $root/usr/lib/libkorrin.so"
    for file in ombrix-operator run.sh keys/rsa_private.pem data/operator.db; do
        [ -e "$daemon_home/$file" ] || fail "the set-up left no $daemon_home/$file"
    done
    grep -q "OMBRIX OPERATOR SETUP COMPLETED SUCCESSFULLY" "$out/app.log" ||
        fail "the set-up script did not report success"
    if grep -E "not loaded|could not load font|start-up stopped" "$out/app.log"; then
        fail "the application reported a start-up problem"
    fi
    if [ -n "$handed_over" ]; then
        grep -q '"status":true' <<< "$stake" && grep -q '"txid":"[0-9a-f]\{64\}"' <<< "$stake" ||
            fail "the daemon's stake against the devnet failed: $stake"
        grep -q '"stake_status": "StakeSubmitted"' <<< "$stakes" ||
            fail "the devnet holds no stake of $main: $stakes"
    fi
    if [ "$failures" -gt 0 ]; then
        echo "--- application output" >&2
        cat "$out/app.log" >&2
        echo "--- daemon log" >&2
        cat "$daemon_log" >&2 || true
        exit 1
    fi
    exit 0
fi

build="$1"
session="$2"
driver="$3"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/cpack" > "$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    exit 1
fi
debs=("$tmp"/cpack/*.deb)
deb="${debs[0]}"
[ -f "$deb" ] || { echo "FAIL: cpack made no .deb" >&2; exit 1; }

root="$tmp/root"
dpkg -x "$deb" "$root"

# Every library a program of the package links must come from a package it depends on;
# the SQLite driver and pkill are loaded or run at run time.
depends="$(dpkg-deb -f "$deb" Depends)"
depends_names=" $(sed 's/([^)]*)//g; s/[|,]/ /g' <<< "$depends" | tr -s ' ') "
depends_on() { [[ "$depends_names" == *" $1 "* ]]; }
for program in usr/bin/ombrix usr/lib/libombrix_application.so usr/lib/libkorrin.so \
    usr/share/ombrix/assets/operator_for_mac/ombrix-operator; do
    for library in $(readelf -d "$root/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        found=""
        for owner in $(dpkg -S "*/$library" 2>/dev/null | cut -d: -f1 | sort -u); do
            depends_on "$owner" && found=1
        done
        [ -n "$found" ] || fail "/$program links $library, whose package is not in Depends"
    done
done
for package in libqt6sql6-sqlite procps; do
    depends_on "$package" || fail "Depends lacks $package"
done
[ "$failures" -eq 0 ] || echo "Depends: $depends" >&2

assets="$root/usr/share/ombrix/assets"
# path, and whether it must be executable
while read -r path mode; do
    [ -f "$root/$path" ] || { fail "the package has no /$path"; continue; }
    [ "$mode" != x ] || [ -x "$root/$path" ] || fail "/$path is not executable"
    if file -b "$root/$path" | grep -q "not stripped"; then fail "/$path is not stripped"; fi
done << LIST
usr/bin/ombrix x
usr/lib/libombrix_application.so -
usr/lib/libkorrin.so -
usr/share/ombrix/assets/operator_for_mac/ombrix-operator x
usr/share/ombrix/assets/operator_for_mac/run.sh x
usr/share/ombrix/assets/sh/cp_operator.sh x
usr/share/ombrix/assets/sh/migrate_db.sh x
usr/share/ombrix/assets/images/logo_main.png -
usr/share/ombrix/assets/fonts/OFL.txt -
usr/share/applications/ombrix.desktop -
usr/share/icons/hicolor/scalable/apps/ombrix.svg -
usr/share/icons/hicolor/256x256/apps/ombrix.png -
usr/share/metainfo/com.ombrix.app.metainfo.xml -
LIST
[ "$(ls "$assets/images" | wc -l)" -eq "$(ls "$build/share/ombrix/assets/images" | wc -l)" ] ||
    fail "the package holds not every staged image"
ls "$assets"/fonts/*.ttf > /dev/null 2>&1 || fail "the package holds no font"
file -b "$root/usr/share/icons/hicolor/256x256/apps/ombrix.png" | grep -q "256 x 256" ||
    fail "the PNG icon is not 256 x 256 px"

desktop-file-validate "$root/usr/share/applications/ombrix.desktop" ||
    fail "desktop-file-validate rejects the desktop file"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.ombrix.app.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo"

"$session" "$0" --run-installed "$root" "$tmp" "$build" "$driver" || failures=$((failures + 1))

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The package installs and its application runs from $root."
