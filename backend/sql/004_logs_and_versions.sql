-- Diagnostic rows written by the clients, and the released version of each platform.

create table public.app_errors (
    id bigint generated always as identity primary key,
    created_at timestamptz not null default now(),
    user_id uuid,
    email text check (char_length(email) <= 320),
    member_id text check (char_length(member_id) <= 64),
    screen_name text check (char_length(screen_name) <= 200),
    error_message text check (char_length(error_message) <= 20000),
    stack_trace text check (char_length(stack_trace) <= 100000),
    error_type text check (char_length(error_type) <= 100),
    device_info jsonb check (pg_column_size(device_info) <= 8192)
);

grant insert on public.app_errors to anon, authenticated;
grant select on public.app_errors to authenticated;
-- Anyone may report; a row names no user but the caller.
create policy app_errors_insert on public.app_errors for insert to anon, authenticated
    with check (user_id is null or user_id = (select auth.uid()));
create policy app_errors_select_admin on public.app_errors for select to authenticated
    using ((select app_private.is_admin()));

create table public.app_client_logs (
    id bigint generated always as identity primary key,
    created_at timestamptz not null default now(),
    user_id uuid,
    platform text check (char_length(platform) <= 40),
    event text not null check (char_length(event) <= 200),
    payload jsonb check (pg_column_size(payload) <= 16384)
);

grant insert on public.app_client_logs to anon, authenticated;
grant select on public.app_client_logs to authenticated;
create policy app_client_logs_insert on public.app_client_logs for insert to anon, authenticated
    with check (user_id is null or user_id = (select auth.uid()));
create policy app_client_logs_select_admin on public.app_client_logs for select to authenticated
    using ((select app_private.is_admin()));

create table public.app_versions (
    platform text primary key,
    latest_version text not null check (latest_version ~ '^[0-9]+(\.[0-9]+){0,3}$'),
    build_number integer not null default 0 check (build_number >= 0),
    force_update boolean not null default false,
    -- the client opens this address and runs what it downloads: https only
    download_url text check (download_url is null or download_url ~ '^https://[^/\s]+/'),
    updated_at timestamptz not null default now()
);

grant select on public.app_versions to anon, authenticated;
grant insert, update, delete on public.app_versions to authenticated;
create policy app_versions_read on public.app_versions for select to anon, authenticated using (true);
create policy app_versions_admin_insert on public.app_versions for insert to authenticated
    with check ((select app_private.is_admin()));
create policy app_versions_admin_update on public.app_versions for update to authenticated
    using ((select app_private.is_admin())) with check ((select app_private.is_admin()));
create policy app_versions_admin_delete on public.app_versions for delete to authenticated
    using ((select app_private.is_admin()));
