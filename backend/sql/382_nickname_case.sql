-- Nicknames are unique whatever their case: "Anna" and "anna" cannot both exist. Rows that
-- already clash keep the oldest spelling as it is; each later one gets its owner's id appended,
-- so no row is lost and every member can still find their own name.
with clashes as (
    select p.user_id,
           row_number() over (partition by lower(p.nickname) order by p.created_at, p.user_id) as place
      from public.user_profiles p
     where p.nickname <> ''
)
update public.user_profiles p
   set nickname = left(p.nickname, 40 - 9) || '_' || left(replace(p.user_id::text, '-', ''), 8)
  from clashes c
 where c.user_id = p.user_id and c.place > 1;

-- Same name as before: the editors recognise a taken nickname by it.
drop index public.user_profiles_nickname_key;
create unique index user_profiles_nickname_key on public.user_profiles (lower(nickname)) where nickname <> '';
