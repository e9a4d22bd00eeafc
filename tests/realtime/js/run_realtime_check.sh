#!/usr/bin/env bash
# Runs realtime_check.mjs with the official JS client against the back end of the CTest fixture,
# from the same install folder as the back end's own JS check (installed there once from npm).
#   run_realtime_check.sh <backend env file> <install folder>
set -euo pipefail
env_file=$1
folder=$2
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
    echo "SKIP: npm and node are not installed, so the JS realtime check cannot run"
    exit 77
fi
mkdir -p "$folder"
if [[ ! -f "$folder/node_modules/@supabase/supabase-js/package.json" || ! -f "$folder/node_modules/ws/package.json" ]]; then
    [[ -f "$folder/package.json" ]] || echo '{"name":"orvanta-js-client-check","private":true,"type":"module"}' >"$folder/package.json"
    (cd "$folder" && npm install --no-audit --no-fund --loglevel=error @supabase/supabase-js@2 ws@8 >/dev/null)
fi
cp "$here/realtime_check.mjs" "$folder/realtime_check.mjs"
set -a
# shellcheck disable=SC1090
source <(grep -E '^(SUPABASE_URL|SUPABASE_ANON_KEY|SUPABASE_SERVICE_ROLE_KEY)=' "$env_file")
set +a
cd "$folder"
exec node realtime_check.mjs
