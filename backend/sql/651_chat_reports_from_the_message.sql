-- A report names the message and the reason; the reported text and its author are the server's,
-- copied from the message itself, so that no report can pin invented words on a member. As with the
-- account row, values a client sends for them are replaced rather than refused.
create function app_private.reported_message(p_id uuid) returns public.chat_messages
language sql stable security definer set search_path = ''
as $$
    select * from public.chat_messages where id = p_id
$$;
revoke execute on function app_private.reported_message(uuid) from public;
grant execute on function app_private.reported_message(uuid) to authenticated;

-- Runs as the caller, so that the service role (and the seed) keep writing reports as given.
create function app_private.fill_content_report() returns trigger
language plpgsql set search_path = ''
as $$
declare
    m public.chat_messages;
begin
    if app_private.is_privileged() then
        return new;
    end if;
    m := app_private.reported_message(new.message_id);
    if m.id is null then
        raise exception 'the reported message does not exist' using errcode = '23503',
            hint = 'report a message of the chat by its id';
    end if;
    new.message_text := left(coalesce(nullif(m.content, ''), m.body, ''), 10000);
    new.offender_user_id := m.user_id;
    return new;
end
$$;
create trigger fill_content_report before insert on public.content_reports
    for each row execute function app_private.fill_content_report();
