#!/bin/sh
# Comments describe the code: they never cite outside documents by section number. Prints the
# offending lines and fails when there are any.
set -eu
root=${1:?source root}
found=$(cd "$root" && grep -rnE --include='*.cpp' --include='*.h' --include='*.sql' --include='*.cmake' \
    --include='CMakeLists.txt' \
    -e '(//|/\*|^\s*\*|--|#).*\b(Part|Parts|piece)\s+[0-9]+(\.[0-9]+)?' \
    -e '(//|/\*|^\s*\*|--|#).*\b[0-9]{1,2}\.1[0-9]{2}\b' \
    app supabase toolkit engine host backend 2>/dev/null || true)
if [ -n "$found" ]; then
    echo "$found"
    exit 1
fi
