#!/usr/bin/env bash
# Checks the hosted bundle: it is written and applies to the model of the hosted platform; SQL that
# reaches past the platform's documented surface is refused; and each server function of the bundle,
# run under Deno against the local back end's REST interface, answers as the gateway does.
#   run_hosted_checks.sh <backend env file> <work folder>
set -euo pipefail
env_file=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

deno=$(command -v deno || true)
[[ -n "$deno" ]] || fail "deno is not installed (scripts/bootstrap installs it from the npm registry)"
rm -rf "$work"
mkdir -p "$work"

echo "== the bundle"
"$root/scripts/hosted-bundle" "$work/bundle" --check || fail "scripts/hosted-bundle refused the app's own migrations"
sql="$work/bundle/supabase/migrations/20260101000736_orvanta.sql"
for wanted in 'CREATE POLICY objects_read ON storage.objects' \
              'ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.chat_messages' \
              "INSERT INTO storage.buckets (id, name, public, file_size_limit, allowed_mime_types) VALUES ('chat-images'" \
              'CREATE TRIGGER create_account_row AFTER INSERT ON auth.users' \
              'CREATE FUNCTION public.call_server_function' \
              'INSERT INTO public.masterclass_lessons'; do
    grep -qF "$wanted" "$sql" || fail "the bundle lacks: $wanted"
done
for unwanted in 'CREATE TABLE auth.' 'CREATE SCHEMA auth' 'realtime_capture' 'CREATE EVENT TRIGGER' 'CREATE EXTENSION' '\restrict'; do
    ! grep -qF "$unwanted" "$sql" || fail "the bundle holds local platform plumbing: $unwanted"
done
[[ -f "$work/bundle/supabase/functions/echo/index.ts" ]] || fail "no function written for echo"
for name in get_auth_email_by_real_email get_user_token auto-fix-auth-sync account-restore account-delete upload_avatar course-content market-data market-stream password_reset_otp; do
    grep -q "^\[functions.$name\]" "$work/bundle/supabase/config.toml" || fail "config.toml lacks the function $name"
    # a shim of its own, never one written for the SQL function
    cmp -s "$root/backend/hosted/functions/$name/index.ts" "$work/bundle/supabase/functions/$name/index.ts" ||
        fail "the bundle's $name is not its own shim"
done
grep -q '^\[functions.echo\]' "$work/bundle/supabase/config.toml" || fail "config.toml lacks the echo function"

echo "== SQL that reaches into the platform"
if "$root/scripts/hosted-bundle" "$work/reach" --sql "$here/reach" --hosted "$work/reach-hosted" 2>"$work/reach.err"; then
    fail "a bundle whose functions read auth.sessions and auth.users.encrypted_password was accepted"
fi
for wanted in 'public.open_sessions reads auth.sessions' 'public.password_of reads auth.users.encrypted_password'; do
    grep -qF "$wanted" "$work/reach.err" || { cat "$work/reach.err" >&2; fail "not named: $wanted"; }
done

echo "== the functions under Deno"
set -a
# shellcheck disable=SC1090
source <(grep -E '^(SUPABASE_URL|SUPABASE_ANON_KEY|SUPABASE_SERVICE_ROLE_KEY|BACKEND_DIR)=' "$env_file")
set +a
export DENO_DIR="$work/deno-cache" DENO_NO_UPDATE_CHECK=1
[[ -x "${ORVANTA_GATEWAY:-}" ]] || fail "ORVANTA_GATEWAY names no gateway program"
mkdir -p "$work/shims"
"$deno" run --quiet --allow-net=127.0.0.1 --allow-env --allow-read --allow-write="$work/shims" --allow-run \
    "$here/shim_check.ts" "$work/bundle/supabase/functions" "$work/shims"
