-- A nickname of spaces alone is no nickname (the app trims it), so it may repeat like the empty
-- one: a second member saving one was told the name was taken.
drop index public.user_profiles_nickname_key;
create unique index user_profiles_nickname_key on public.user_profiles (lower(nickname)) where btrim(nickname) <> '';
