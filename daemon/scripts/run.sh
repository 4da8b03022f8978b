#!/bin/bash
# Runs the operator daemon in the foreground. The daemon writes its own log file (rotated by
# size) and prints the same lines, which go to this script's output: the application shows
# them when the daemon ends. The script lives exactly as long as the daemon.
set -u
umask 077

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/ombrix-operator" --home "$here" "$@" 2>&1
