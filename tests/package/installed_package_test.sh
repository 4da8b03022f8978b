#!/usr/bin/env bash
# Builds the Debian package, unpacks it with dpkg -x into a temporary root, checks what it
# holds, then runs the unpacked application offscreen with an empty home and a fresh
# keyring: it must load its plug-in and install the daemon from its assets into that home.
#   installed_package_test.sh <build dir> <tests/run-with-secret-service>
set -euo pipefail

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Second pass, inside the private session: the application in the unpacked root.
if [ "${1:-}" = "--run-installed" ]; then
    root="$2"
    out="$3"
    # Only the home and keyring of this session; nothing of the caller's set-up.
    while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep '^OMBRIX_' || true)
    unset QT_LOGGING_RULES
    export QT_QPA_PLATFORM=offscreen
    [ -z "$(ls -A "$HOME")" ] || fail "the home of the run is not empty"

    # Its own process group, so the scripts and the daemon it starts end with it.
    set -m
    "$root/usr/bin/ombrix" > "$out/app.log" 2>&1 &
    app=$!
    set +m
    daemon_home="$HOME/operator_for_mac"
    settled=""
    for _ in $(seq 1 3000); do
        kill -0 "$app" 2>/dev/null || break
        # Set-up is done once the database exists and the application runs nothing else.
        if [ -f "$daemon_home/data/operator.db" ] && [ "$(pgrep -g "$app" | wc -l)" -eq 1 ]; then
            settled=1
            break
        fi
        sleep 0.1
    done
    plugin_mapped=""
    grep -q " $root/usr/lib/libkorrin.so\$" "/proc/$app/maps" 2>/dev/null && plugin_mapped=1
    kill -TERM -- "-$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true

    [ -n "$settled" ] || fail "the daemon set-up did not finish in 300 s"
    [ -n "$plugin_mapped" ] || fail "the application did not load $root/usr/lib/libkorrin.so"
    for file in ombrix-operator run.sh keys/rsa_private.pem data/operator.db; do
        [ -e "$daemon_home/$file" ] || fail "the set-up left no $daemon_home/$file"
    done
    grep -q "OMBRIX OPERATOR SETUP COMPLETED SUCCESSFULLY" "$out/app.log" ||
        fail "the set-up script did not report success"
    if grep -E "not loaded|could not load font|start-up stopped" "$out/app.log"; then
        fail "the application reported a start-up problem"
    fi
    if [ "$failures" -gt 0 ]; then
        echo "--- application output" >&2
        cat "$out/app.log" >&2
        exit 1
    fi
    exit 0
fi

build="$1"
session="$2"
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
for program in usr/bin/ombrix usr/lib/libkorrin.so \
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

"$session" "$0" --run-installed "$root" "$tmp" || failures=$((failures + 1))

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The package installs and its application runs from $root."
