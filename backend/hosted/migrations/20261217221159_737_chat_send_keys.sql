-- Orvanta: backend/sql/737_chat_send_keys.sql for the hosted service, written by scripts/hosted-bundle.
-- from 737_chat_send_keys.sql c82ae7fafc104abb6209313b7b9b9ba896306749ca5a282d3aaad76313d3f5e4

-- A message carries a key its sender's device made for the send, stored once per sender: a send
-- retried after its answer was lost finds the stored message instead of making a second one, and
-- a device that lost an answer can ask whether the message was stored. Older rows have no key.
alter table public.chat_messages add column client_id uuid;
alter table public.chat_messages
    add constraint chat_messages_sender_client_id unique (user_id, client_id);
grant insert (client_id) on public.chat_messages to authenticated;

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
