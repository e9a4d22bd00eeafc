-- One entry through the REST interface to the server functions, for deployments where
-- /functions/v1/NAME is served by a small function of the hosted runtime rather than by the gateway.
-- It runs as the caller and hands the function the claims the database itself verified, so it
-- grants nothing that /functions/v1/NAME would not: the function's own execute grant still decides.

create function public.call_server_function(p_name text, p_body jsonb default null, p_check_only boolean default false)
returns jsonb
language plpgsql
security invoker
set search_path = ''
as $$
declare
    answer jsonb;
begin
    if p_name is null or not exists (
        select from pg_proc p join pg_namespace n on n.oid = p.pronamespace
         where n.nspname = 'functions' and p.proname = p_name
           and pg_get_function_identity_arguments(p.oid) = 'body jsonb, claims jsonb'
           and p.prorettype = 'jsonb'::regtype) then
        raise sqlstate 'PT404' using message = 'Requested function was not found';
    end if;
    -- A caller whose request itself is bad learns first that the function exists, as from the gateway.
    if p_check_only then
        return null;
    end if;
    execute format('select functions.%I($1, $2)', p_name) into answer using p_body, auth.jwt();
    return answer;
end
$$;

grant execute on function public.call_server_function(text, jsonb, boolean) to anon, authenticated, service_role;
