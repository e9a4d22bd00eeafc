-- One entry through the REST interface to the server functions, for deployments where
-- /functions/v1/NAME is served by a small function of the hosted runtime rather than by the gateway.
-- It runs as the caller and hands the function the claims the database itself verified, so it
-- grants nothing that /functions/v1/NAME would not: the function's own execute grant still decides.
--
-- A function that only the service role may execute runs, as the gateway runs it, as that role with
-- the caller's claims: the hosted function first asks this entry as the caller (p_check_only), which
-- answers the claims the database verified, then calls it with the service key and those claims.
-- Only the service role may pass claims.

create function public.call_server_function(p_name text, p_body jsonb default null,
                                            p_check_only boolean default false, p_claims jsonb default null)
returns jsonb
language plpgsql
security invoker
set search_path = ''
as $$
declare
    v_function oid;
    v_claims jsonb := auth.jwt();
    answer jsonb;
begin
    select p.oid into v_function
      from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where n.nspname = 'functions' and p.proname = p_name
       and pg_get_function_identity_arguments(p.oid) = 'body jsonb, claims jsonb'
       and p.prorettype = 'jsonb'::regtype and not p.proretset;
    if v_function is null then
        raise sqlstate 'PT404' using message = 'Requested function was not found';
    end if;
    if p_claims is not null then
        if coalesce(auth.jwt() ->> 'role', '') <> 'service_role' then
            raise sqlstate 'PT403' using message = 'Only the service role may name the caller';
        end if;
        v_claims := p_claims;
        perform set_config('request.jwt.claims', v_claims::text, true),
                set_config('request.jwt.claim.sub', coalesce(v_claims ->> 'sub', ''), true),
                set_config('request.jwt.claim.role', coalesce(v_claims ->> 'role', ''), true),
                set_config('request.jwt.claim.email', coalesce(v_claims ->> 'email', ''), true);
    end if;
    -- A caller whose request itself is bad learns first that the function exists, as from the gateway.
    if p_check_only then
        return jsonb_build_object(
            'claims', v_claims,
            'as_service', not has_function_privilege('anon', v_function, 'execute')
                          and not has_function_privilege('authenticated', v_function, 'execute')
                          and has_function_privilege('service_role', v_function, 'execute'));
    end if;
    execute format('select functions.%I($1, $2)', p_name) into answer using p_body, v_claims;
    return answer;
end
$$;

grant execute on function public.call_server_function(text, jsonb, boolean, jsonb) to anon, authenticated, service_role;
