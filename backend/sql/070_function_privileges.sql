-- Functions in the exposed schemas are callable only by the roles they name. The default
-- privileges of 001 and 011 never took: a per-schema revoke cannot take back the global default
-- that gives PUBLIC execute on every new function. Existing functions lose PUBLIC here, and a
-- trigger takes it from every function created or replaced in those schemas later, whoever owns it.

revoke execute on all functions in schema public, functions from public;

create function app_private.revoke_public_execute() returns event_trigger
language plpgsql
as $$
declare
    command record;
begin
    for command in select * from pg_event_trigger_ddl_commands()
                    where object_type in ('function', 'procedure') and schema_name in ('public', 'functions') loop
        execute format('revoke execute on %s %s from public', command.object_type, command.object_identity);
    end loop;
end
$$;
revoke execute on function app_private.revoke_public_execute() from public;

create event trigger orvanta_revoke_public_execute on ddl_command_end
    when tag in ('CREATE FUNCTION', 'CREATE PROCEDURE')
    execute function app_private.revoke_public_execute();
