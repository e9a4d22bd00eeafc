-- A message carries a key its sender's device made for the send, stored once per sender: a send
-- retried after its answer was lost finds the stored message instead of making a second one, and
-- a device that lost an answer can ask whether the message was stored. Older rows have no key.
alter table public.chat_messages add column client_id uuid;
alter table public.chat_messages
    add constraint chat_messages_sender_client_id unique (user_id, client_id);
grant insert (client_id) on public.chat_messages to authenticated;
