#!/bin/bash
# Creates or upgrades the daemon's SQLite schema; safe to run again.
set -u
umask 077

fail() {
    echo "migrate_db.sh: $*" >&2
    exit 1
}

[ -n "${HOME:-}" ] || fail "HOME is not set"
dir="$HOME/operator_for_mac"
bin="$dir/ombrix-operator"

[ -x "$bin" ] || fail "the daemon binary $bin is missing or not executable"
mkdir -p "$dir/data" || fail "cannot create $dir/data"
"$bin" --home "$dir" --migrate || fail "the database migration failed"
