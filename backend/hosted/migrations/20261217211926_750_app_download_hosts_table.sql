-- Orvanta: backend/sql/750_app_download_hosts_table.sql for the hosted service, written by scripts/hosted-bundle.
-- from 750_app_download_hosts_table.sql fba736b2376d10257181c1442104845a31c20168a2f06aea53d45cd505e3a6b7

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

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
REVOKE ALL ON FUNCTION app_private.allowed_download_address(text) FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION app_private.allowed_download_address(text) TO PUBLIC;
GRANT EXECUTE ON FUNCTION app_private.allowed_download_address(text) TO anon;
GRANT EXECUTE ON FUNCTION app_private.allowed_download_address(text) TO authenticated;
GRANT EXECUTE ON FUNCTION app_private.allowed_download_address(text) TO service_role;
REVOKE ALL ON TABLE app_private.download_hosts FROM PUBLIC, anon, authenticated, service_role;
GRANT SELECT ON TABLE app_private.download_hosts TO anon;
GRANT SELECT ON TABLE app_private.download_hosts TO authenticated;
GRANT SELECT ON TABLE app_private.download_hosts TO service_role;
ALTER TABLE app_private.download_hosts ENABLE ROW LEVEL SECURITY;
