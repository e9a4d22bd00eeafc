-- Orvanta: backend/sql/738_journal_write_keys.sql for the hosted service, written by scripts/hosted-bundle.
-- from 738_journal_write_keys.sql cd12c7a9c2e9b9262acb238b1bfecb3077cdb0f85f784321b64173d49aceda01

-- Keys the app makes for its journal writes, so that a write whose answer was lost is stored once:
-- a retry with the same key finds the stored row instead of making a second one. A key is the
-- member's own (unique per owner, never changed after the write), and rows written before carry none.

alter table public.trading_journal_entries
    add column client_id uuid,
    -- The key of the close that closed the trade: a retry of that close finds it done.
    add column close_client_id uuid;
alter table public.trading_journal_entries
    add constraint trading_journal_entries_client_id_key unique (user_id, client_id);
-- The table's insert grant covers every column; an update may set only the close's key.
grant update (close_client_id) on public.trading_journal_entries to authenticated;

alter table public.position_updates add column client_id uuid;
alter table public.position_updates
    add constraint position_updates_client_id_key unique (user_id, client_id);
grant insert (client_id) on public.position_updates to authenticated;

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
