#!/usr/bin/env bash
# The executable loads what a bare Qt Widgets window loads and nothing more, and the application
# library it opens shows one symbol to the world, its entry.
#   launcher_libraries_test.sh <bin/ombrix> <lib/libombrix_application.so> <libQt6Widgets.so>
set -euo pipefail
program="$1" library="$2" widgets="$3"

libraries() { ldd "$1" | awk '$1 ~ /^lib|^\// { print $1 }' | sed 's#.*/##' | sort -u; }

allowed="$( (libraries "$widgets"; basename "$(readlink -f "$widgets")"; echo libQt6Widgets.so.6) | sort -u)"
extra="$(comm -23 <(libraries "$program") <(echo "$allowed"))"
if [ -n "$extra" ]; then
    echo "$program loads more than Qt Widgets does:" >&2
    echo "$extra" >&2
    exit 1
fi

# The linker's own markers of the data segment's ends are no symbols of ours.
exported="$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' |
    grep -vxE '__bss_start|_edata|_end' | sort -u)"
if [ "$exported" != "ombrix_application_start" ]; then
    echo "$library exports other symbols than its entry:" >&2
    echo "$exported" >&2
    exit 1
fi
echo "launcher libraries: $(libraries "$program" | wc -l) libraries, all Qt Widgets' own; one entry exported"
