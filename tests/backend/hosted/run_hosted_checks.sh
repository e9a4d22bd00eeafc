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
for name in get_auth_email_by_real_email get_user_token auto-fix-auth-sync account-restore account-delete upload_avatar course-content market-data password_reset_otp; do
    grep -q "^\[functions.$name\]" "$work/bundle/supabase/config.toml" || fail "config.toml lacks the function $name"
    # a shim of its own, never one written for the SQL function
    cmp -s "$root/backend/hosted/functions/$name/index.ts" "$work/bundle/supabase/functions/$name/index.ts" ||
        fail "the bundle's $name is not its own shim"
done
grep -q '^\[functions.echo\]' "$work/bundle/supabase/config.toml" || fail "config.toml lacks the echo function"
# The functions runtime retires a worker after minutes: no function may hold a socket (the trade
# stream is the quote relay's, a program of its own).
if grep -rlE 'upgradeWebSocket|new WebSocket\(' "$work/bundle/supabase/functions" >"$work/sockets.txt"; then
    fail "a function holds a socket: $(tr '\n' ' ' <"$work/sockets.txt")"
fi
[[ ! -e "$work/bundle/supabase/functions/market-stream" ]] || fail "the bundle still has market-stream"

echo "== SQL that reaches into the platform"
if "$root/scripts/hosted-bundle" "$work/reach" --sql "$here/reach" --hosted "$work/reach-hosted" 2>"$work/reach.err"; then
    fail "a bundle whose functions read auth.sessions and auth.users.encrypted_password was accepted"
fi
for wanted in 'public.open_sessions reads auth.sessions' 'public.password_of reads auth.users.encrypted_password'; do
    grep -qF "$wanted" "$work/reach.err" || { cat "$work/reach.err" >&2; fail "not named: $wanted"; }
done

echo "== the next release"
# Release N is the repository's hosted migrations; N+1 adds one migration. Its hosted migration is
# written from it alone, the release before stays byte for byte, the members' rows written on N are
# there after N+1, and a second run adds nothing.
mkdir -p "$work/next"
cp -r "$root/backend/sql" "$work/next/sql"
cp -r "$root/backend/hosted/migrations" "$work/next/hosted"
cp "$here/release/740_release_check.sql" "$work/next/sql/"
"$root/scripts/hosted-bundle" "$work/next/bundle" --sql "$work/next/sql" --hosted "$work/next/hosted" \
    --seed "$here/release/seed.sql" >"$work/next/first.log" 2>&1 || { cat "$work/next/first.log" >&2; fail "the next release was refused"; }
added=$(comm -13 <(ls "$root/backend/hosted/migrations") <(ls "$work/next/hosted"))
[[ $(echo "$added" | wc -w) == 1 && "$added" == *_740_release_check.sql ]] || fail "the next release added: $added"
for name in $(ls "$root/backend/hosted/migrations"); do
    cmp -s "$root/backend/hosted/migrations/$name" "$work/next/hosted/$name" || fail "the next release rewrote $name"
done
grep -qF "comparing the released order of the migrations with their numeric order" "$work/next/first.log" ||
    { cat "$work/next/first.log" >&2; fail "a migration landing below released ones was not checked in both orders"; }
grep -qF "the new release kept the rows of the previous one" "$work/next/first.log" ||
    { cat "$work/next/first.log" >&2; fail "the rows of release N were not compared after N+1"; }
for wanted in '-- from 740_release_check.sql ' 'REVOKE ALL ON TABLE public.release_check_items FROM PUBLIC, anon, authenticated, service_role;' \
              'GRANT SELECT ON TABLE public.release_check_items TO authenticated;' \
              'ALTER TABLE public.release_check_items ENABLE ROW LEVEL SECURITY;' \
              'REVOKE ALL ON FUNCTION public.release_check_count() FROM PUBLIC, anon, authenticated, service_role;'; do
    grep -qF -- "$wanted" "$work/next/hosted/$added" || fail "the hosted migration of 740 lacks: $wanted"
done
! grep -q '^CREATE TABLE public.chat_messages' "$work/next/hosted/$added" || fail "the hosted migration of 740 holds more than 740"
"$root/scripts/hosted-bundle" "$work/next/bundle" --sql "$work/next/sql" --hosted "$work/next/hosted" >"$work/next/second.log" 2>&1 ||
    { cat "$work/next/second.log" >&2; fail "the second run was refused"; }
[[ $(ls "$work/next/hosted" | wc -l) == $(($(ls "$root/backend/hosted/migrations" | wc -l) + 1)) ]] || fail "the second run added a migration"
[[ $(ls "$work/next/bundle/supabase/migrations" | wc -l) == $(ls "$work/next/hosted" | wc -l) ]] || fail "the bundle does not hold every hosted migration"

echo "== a landed migration edited"
cp -r "$root/backend/sql" "$work/edited"
echo "-- a later thought" >>"$work/edited/720_server_function_entry.sql"
if "$root/scripts/hosted-bundle" "$work/edited-bundle" --sql "$work/edited" --hosted "$work/next/hosted" 2>"$work/edited.err"; then
    fail "an edit of a landed migration was accepted"
fi
grep -qF "720_server_function_entry.sql changed after it landed in 20260101000736_orvanta.sql" "$work/edited.err" ||
    { cat "$work/edited.err" >&2; fail "the edited migration was not named"; }

echo "== new migrations that need more than the platform gives"
# name | SQL of the new migration | what the refusal names (741_order replaces what 752 made, and
# so gives another database in each order)
while IFS='|' read -r case_name case_sql wanted; do
    rm -rf "$work/case"
    mkdir -p "$work/case"
    cp -r "$root/backend/sql" "$work/case/sql"
    cp -r "$root/backend/hosted/migrations" "$work/case/hosted"
    # a name with a number of its own lands below the migrations released before it
    file_name="998_$case_name.sql"
    [[ "$case_name" =~ ^[0-9]{3}_ ]] && file_name="$case_name.sql"
    echo "$case_sql" >"$work/case/sql/$file_name"
    if "$root/scripts/hosted-bundle" "$work/case/bundle" --sql "$work/case/sql" --hosted "$work/case/hosted" 2>"$work/case/err" >/dev/null; then
        fail "$case_name: accepted"
    fi
    grep -qF -- "$wanted" "$work/case/err" || { cat "$work/case/err" >&2; fail "$case_name: not named: $wanted"; }
    [[ $(ls "$work/case/hosted" | wc -l) == $(ls "$root/backend/hosted/migrations" | wc -l) ]] || fail "$case_name: a refused migration was added"
done <<'CASES'
plumbing|drop trigger realtime_capture on public.chat_messages;|998_plumbing.sql:1 names realtime_capture, which stays with the local platform stand-in
auth_column|alter table auth.users add column nickname text;|changes table auth.users of the local platform stand-in
auth_policy|create policy users_read on auth.users for select to authenticated using (true);|changes policy users_read on auth.users
object_rows|delete from storage.objects where bucket_id = 'avatars';|writes to the platform's tables (delete from storage.objects)
auth_grant|grant update on auth.users to authenticated;|998_auth_grant.sql grants or revokes what the hosted role postgres holds no grant option for
admin_role|create role model_check_reader nologin; grant authenticator to model_check_reader;|998_admin_role.sql:1 grants a role the platform keeps to itself
741_order|create or replace function app_private.caller_address() returns text language sql stable as $$ select 'everyone' $$;|> numeric order:
left_out|create or replace function functions.get_user_token(body jsonb, claims jsonb) returns jsonb language sql as $$ select '{}'::jsonb $$;|998_left_out.sql changes function functions.get_user_token(
CASES

echo "== the callers the limits count"
# What app_private.caller_address() counts a caller as: the local gateway's peer; on the hosted
# service the account of a verified token, or the guest's address a shim names with the service key
# (a guest naming one itself counts as nobody in particular).
backend_dir=$(grep -m1 '^BACKEND_DIR=' "$env_file" | cut -d= -f2-)
pg_home=$(grep -s '^PG_HOME=' "$backend_dir/backend.env" | tail -1 | cut -d= -f2-)
db_port=$(grep -s '^DB_PORT=' "$backend_dir/backend.env" | tail -1 | cut -d= -f2-)
[[ -n "$pg_home" && -n "$db_port" ]] || fail "the test back end's database is not named in $backend_dir/backend.env"
member_id=6a1f6c1e-0d8e-4c59-9a44-4b7d3c1f0a03
# request.address | claims | headers | counted as
while IFS='|' read -r address claims headers wanted; do
    counted=$(cd / && runuser -u postgres -- psql -h "$pg_home/run" -p "$db_port" -d orvanta -X -q -tA -v ON_ERROR_STOP=1 <<SQL | tail -1
select set_config('request.address', '$address', false), set_config('request.jwt.claims', '$claims', false),
       set_config('request.headers', '$headers', false);
select app_private.caller_address();
SQL
)
    [[ "$counted" == "$wanted" ]] || fail "address '$address', claims $claims, headers $headers: counted as '$counted', not '$wanted'"
done <<CASES
10.1.2.3|{"role":"anon"}|{}|10.1.2.3
10.1.2.3|{"role":"service_role"}|{"x-client-address":"203.0.113.7"}|10.1.2.3
|{"role":"service_role"}|{"x-client-address":"203.0.113.7"}|client:203.0.113.7
|{"role":"anon"}|{"x-client-address":"203.0.113.7"}|unknown
|{"role":"authenticated","sub":"$member_id"}|{"x-client-address":"203.0.113.7"}|account:$member_id
|{"role":"authenticated","sub":"$member_id"}|{}|account:$member_id
|{"role":"service_role"}|{}|unknown
||{}|unknown
CASES

echo "== the functions under Deno"
set -a
# shellcheck disable=SC1090
source <(grep -E '^(SUPABASE_URL|SUPABASE_ANON_KEY|SUPABASE_SERVICE_ROLE_KEY|BACKEND_DIR)=' "$env_file")
set +a
export DENO_DIR="$work/deno-cache" DENO_NO_UPDATE_CHECK=1
[[ -x "${ORVANTA_GATEWAY:-}" ]] || fail "ORVANTA_GATEWAY names no gateway program"
mkdir -p "$work/shims"
# The functions and this check type-checked as the runtime would (deno run does not).
(cd "$work/bundle/supabase/functions" && "$deno" check --quiet ./*/index.ts "$here/shim_check.ts") ||
    fail "a function or the shim check does not type-check"
"$deno" run --quiet --allow-net=127.0.0.1 --allow-env --allow-read --allow-write="$work/shims" --allow-run \
    "$here/shim_check.ts" "$work/bundle/supabase/functions" "$work/shims"
