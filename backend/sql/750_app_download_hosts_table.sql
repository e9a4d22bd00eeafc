-- The hosts a published version's download address may name, where no gateway names them: on the hosted
-- service the REST interface sets no request.download_hosts, and its postgres role may change neither
-- the database's nor a role's settings, so the project's list is a table its SQL editor writes. The
-- gateway's setting APP_DOWNLOAD_HOSTS, where there is one, still goes first.
create table app_private.download_hosts (
    host text primary key check (host ~ '^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$')
);
-- Read as the caller by the address check below; the list is no secret, and only the owner writes it.
grant select on app_private.download_hosts to anon, authenticated, service_role;
create policy download_hosts_read on app_private.download_hosts for select using (true);

create or replace function app_private.allowed_download_address(p_url text) returns boolean
language sql stable set search_path = ''
as $$
    select p_url is null
        or coalesce(lower(substring(p_url from '^https://([A-Za-z0-9.-]+)(?:/|$)')) = any (string_to_array(
               coalesce(nullif(current_setting('request.download_hosts', true), ''),
                        (select string_agg(h.host, ',') from app_private.download_hosts h),
                        'orvanta.pl'), ',')), false)
$$;
