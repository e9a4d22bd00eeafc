#!/usr/bin/env bash
# The app's environment file as scripts/backend-up --seed writes it (the demo's, with every outside
# service on its stand-in) holds no key of an outside service: the generated tokens and keys live
# in the back end's settings only. The built programs carry no name of a key only the server holds
# (a program that reads one asks its deployment to ship it) and no credential that sat in the
# build's own settings when it was built. Every setting the file names, and every one the app's
# code reads by name, is listed in data/assets/.env.example.
#
#   app_env_keys_check.sh SOURCE_DIR BUILD_DIR WORK_DIR GATEWAY BINARY...
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 gateway=$4
shift 4
binaries=("$@")
for binary in "${binaries[@]}"; do [[ -s "$binary" ]] || { echo "no built program $binary" >&2; exit 1; }; done

fail() { echo "FAIL: $*" >&2; failed=true; }
failed=false
state="$work/state"
app_env="$work/assets/.env"
rm -rf "$work/assets"
mkdir -p "$work/assets"
trap '"$source_dir/scripts/backend-down" --dir "$state" >/dev/null 2>&1 || true' EXIT

ORVANTA_BUILD_DIR="$build_dir" "$source_dir/scripts/backend-up" --fresh --fast-commits --seed --dir "$state" \
    --env-file "$app_env" --gateway "$gateway" >"$work/backend-up.log" 2>&1 ||
    { cat "$work/backend-up.log" >&2; echo "backend-up failed" >&2; exit 1; }
settings="$state/backend.env"
setting() { grep -s "^$1=" "$settings" | tail -1 | cut -d= -f2- || true; }

# The generated keys: present on the server, absent from the app's file.
for key in SANDBOX_QUOTES_TOKEN SANDBOX_PROVIDER_API_KEY COURSE_CONTENT_TOKEN WEBFLOW_API_TOKEN; do
    value=$(setting "$key")
    [[ ${#value} -ge 16 ]] || { fail "$key is not set in the back end's settings"; continue; }
    grep -qF -- "$value" "$app_env" && fail "the app's .env holds the value of $key"
done

# The programs: no name of a key only the server holds...
server_keys=(WEBFLOW_API_TOKEN COURSE_CONTENT_TOKEN SANDBOX_QUOTES_TOKEN SANDBOX_PROVIDER_API_KEY MEMBERSTACK_API_KEY
    SUPABASE_SERVICE_ROLE_KEY JWT_SECRET)
holds() { grep -qaF -- "$2" "$1"; }
# (the search finds what it is given: a program holding a name is caught)
printf 'prefix\0WEBFLOW_API_TOKEN\0suffix' >"$work/probe.bin"
holds "$work/probe.bin" WEBFLOW_API_TOKEN || fail "the search misses a name a program holds"
for binary in "${binaries[@]}"; do
    for key in "${server_keys[@]}"; do
        holds "$binary" "$key" && fail "$(basename "$binary") holds the name $key"
    done
done
# ...and no credential of the settings there were when it was built: the app's .env in the source
# and build trees and the CMake cache, where a key would be compiled in.
credentials() {
    for file in "$source_dir/data/assets/.env" "$build_dir/data/assets/.env"; do
        [[ -f "$file" ]] && grep -E '^[A-Za-z_][A-Za-z0-9_]*(TOKEN|SECRET|PASSWORD|API_KEY|SERVICE_ROLE|_KEY)=' "$file" |
            grep -v '^SUPABASE_ANON_KEY=' | cut -d= -f2-
    done
    grep -sE '^[A-Za-z_][A-Za-z0-9_]*(TOKEN|SECRET|PASSWORD|API_KEY|SERVICE_ROLE|_KEY)(:[A-Z]+)?=' \
        "$build_dir/CMakeCache.txt" | cut -d= -f2-
}
while IFS= read -r value; do
    [[ ${#value} -ge 16 ]] || continue
    for binary in "${binaries[@]}"; do
        holds "$binary" "$value" && fail "$(basename "$binary") holds a credential of the build's settings"
    done
done < <(credentials || true)
# The forwarded services are configured on the server...
for key in COURSE_CONTENT_BASE_URL SANDBOX_QUOTES_WS_URL SANDBOX_QUOTES_REST_URL SANDBOX_EXCHANGE_REST_URL \
    SANDBOX_PROVIDER_REST_URL; do
    [[ -n "$(setting "$key")" ]] || fail "$key is not set in the back end's settings"
done
# ...and the app's file names no key but the back end's public one.
keys=$(grep -oE '^[A-Za-z_][A-Za-z0-9_]*' "$app_env" | sort -u)
for key in $keys; do
    [[ "$key" == SUPABASE_ANON_KEY ]] && continue
    if [[ "$key" =~ (TOKEN|SECRET|PASSWORD|API_KEY|SERVICE_ROLE|_KEY$) ]]; then fail "the app's .env names $key"; fi
    [[ "$key" =~ ^(COURSE_CONTENT_BASE_URL|SANDBOX_.*)$ ]] && fail "the app's .env still names $key"
done
[[ -n "$(grep -E '^SUPABASE_FUNCTIONS_BASE=http' "$app_env")" ]] || fail "the app's .env has no SUPABASE_FUNCTIONS_BASE"

# Every setting of the file and every one the app reads by name is in the example.
example="$source_dir/data/assets/.env.example"
listed=$(grep -oE '^[A-Z][A-Z0-9_]*' "$example" | sort -u)
read_by_app=$(grep -rhoE '(getOptional|getRequired|getBool|listSetting|setting)\((QStringLiteral\()?"[A-Z][A-Z0-9_]+"' \
    "$source_dir/app" | grep -oE '"[A-Z][A-Z0-9_]+"' | tr -d '"' | sort -u)
for key in $keys $read_by_app; do
    grep -qx -- "$key" <<<"$listed" || fail "$key is not listed in data/assets/.env.example"
done
grep -qE '^(WEBFLOW_API_TOKEN|COURSE_CONTENT_BASE_URL|SANDBOX_)' "$example" && fail ".env.example names a key of an outside service"

$failed && exit 1
echo "the app's .env, its settings and its programs carry no key of an outside service"
