#!/bin/bash
# Runs the operator daemon in the foreground; its output also goes to the log file.
# The script lives exactly as long as the daemon: killing the daemon ends the pipe and the script.
set -u

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
log_dir="$here/.logs/virad-operator"
mkdir -p "$log_dir" || { echo "run.sh: cannot create $log_dir" >&2; exit 1; }

"$here/ombrix-operator" --home "$here" "$@" 2>&1 | tee -a "$log_dir/operator.log"
exit "${PIPESTATUS[0]}"
