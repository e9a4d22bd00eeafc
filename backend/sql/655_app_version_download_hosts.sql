-- The update dialog opens a published version's download address and the member runs what it
-- downloads: the address must be https on one of the hosts the gateway allows (its setting
-- APP_DOWNLOAD_HOSTS, the demo's orvanta.pl by default), with no user part and no other port.
create function app_private.allowed_download_address(p_url text) returns boolean
language sql stable set search_path = ''
as $$
    select p_url is null
        or coalesce(lower(substring(p_url from '^https://([A-Za-z0-9.-]+)(?:/|$)')) = any (string_to_array(
               coalesce(nullif(current_setting('request.download_hosts', true), ''), 'orvanta.pl'), ',')), false)
$$;
grant execute on function app_private.allowed_download_address(text) to anon, authenticated, service_role;

-- Runs as the caller: the administrators' screen is held to the list, the service role is not.
create function app_private.check_download_address() returns trigger
language plpgsql set search_path = ''
as $$
begin
    if not app_private.is_privileged() and not app_private.allowed_download_address(new.download_url) then
        raise exception 'the download address must be https on an allowed host' using errcode = '23514',
            hint = 'the gateway setting APP_DOWNLOAD_HOSTS lists the hosts';
    end if;
    return new;
end
$$;
create trigger check_download_address before insert or update of download_url on public.app_versions
    for each row execute function app_private.check_download_address();
