#!/bin/bash
# Checks the installed daemon folder and prepares it: log folders, data folder, RSA key pair.
# Prints the success marker only when everything is in place; otherwise says what failed on
# stderr and exits non-zero.
set -u
# What the daemon keeps is its owner's alone, whatever umask the application runs with.
umask 077

fail() {
    echo "cp_operator.sh: $*" >&2
    exit 1
}

[ -n "${HOME:-}" ] || fail "HOME is not set"
dir="$HOME/operator_for_mac"
bin="$dir/ombrix-operator"

[ -d "$dir" ] || fail "the daemon folder $dir is missing"
[ -f "$bin" ] || fail "the daemon binary $bin is missing"
[ -x "$bin" ] || chmod u+x "$bin" 2>/dev/null
[ -x "$bin" ] || fail "the daemon binary $bin is not executable"
[ -f "$dir/run.sh" ] || fail "the run script $dir/run.sh is missing"

mkdir -p "$dir/.logs/virad-operator" || fail "cannot create $dir/.logs/virad-operator"
mkdir -p "$dir/data" || fail "cannot create $dir/data"
# Folders and logs an earlier version left under a looser umask are closed too.
chmod 700 "$dir/.logs" "$dir/.logs/virad-operator" "$dir/data" ||
    fail "cannot restrict the log and data folders to mode 0700"
find "$dir/.logs" -type f -exec chmod 600 {} + || fail "cannot restrict the log files to mode 0600"

if ! key_output="$("$bin" --home "$dir" --init-keys 2>&1)"; then
    fail "cannot prepare the RSA key pair: $key_output"
fi
key_file="$dir/keys/rsa_private.pem"
[ -f "$key_file" ] || fail "the private key $key_file was not created"
chmod 600 "$key_file" || fail "cannot restrict $key_file to mode 0600"

echo "$key_output"
echo "OMBRIX OPERATOR SETUP COMPLETED SUCCESSFULLY"
