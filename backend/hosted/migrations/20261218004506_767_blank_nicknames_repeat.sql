-- Orvanta: backend/sql/767_blank_nicknames_repeat.sql for the hosted service, written by scripts/hosted-bundle.
-- from 767_blank_nicknames_repeat.sql 2f2e05390160543588cd686fc6e7e5f6c85f5644cf3201aecae890585bad385b

-- A nickname of spaces alone is no nickname (the app trims it), so it may repeat like the empty
-- one: a second member saving one was told the name was taken.
drop index public.user_profiles_nickname_key;
create unique index user_profiles_nickname_key on public.user_profiles (lower(nickname)) where btrim(nickname) <> '';

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
