-- A reaction carries its message's room, so that the shown messages of a room follow their
-- reactions through one live feed filtered by the room instead of one feed per message. The room is
-- always the message's own: members never write it.
alter table public.chat_message_reactions add column chat_id uuid;

update public.chat_message_reactions r
   set chat_id = m.chat_id
  from public.chat_messages m
 where m.id = r.message_id;

create function app_private.chat_message_reactions_room() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    select m.chat_id into new.chat_id from public.chat_messages m where m.id = new.message_id;
    return new;
end
$$;

create trigger chat_message_reactions_room before insert or update on public.chat_message_reactions
    for each row execute function app_private.chat_message_reactions_room();

create index chat_message_reactions_room on public.chat_message_reactions (chat_id);
