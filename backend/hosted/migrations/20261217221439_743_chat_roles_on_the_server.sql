-- Orvanta: backend/sql/743_chat_roles_on_the_server.sql for the hosted service, written by scripts/hosted-bundle.
-- from 743_chat_roles_on_the_server.sql 826f66effa20e968980f3320979269dff8077941a243ef3a61e1e08b15b0a558

-- The chat's roles are lists on the server, one per role, as the staff lists are: the
-- broadcasters (chat_broadcasters, which the posting rules read), and the traders with the owner
-- among them (the "Trader" and "CEO" badges). No client reads or writes the lists; the app asks
-- for the caller's own roles and for the badge holders.
create table public.chat_traders (
    user_id uuid primary key references public.users_auth (id) on delete cascade,
    is_owner boolean not null default false,
    created_at timestamptz not null default now()
);
create unique index chat_traders_one_owner on public.chat_traders (is_owner) where is_owner;
alter table public.chat_traders enable row level security;
revoke all on public.chat_traders from anon, authenticated;

-- The signed-in caller's own roles; a guest has none.
create function public.my_chat_roles() returns jsonb
language sql stable security definer set search_path = ''
as $$
    select jsonb_build_object(
        'broadcaster', auth.uid() is not null
                       and exists (select from public.chat_broadcasters b where b.user_id = auth.uid()),
        'trader', auth.uid() is not null and exists (select from public.chat_traders t where t.user_id = auth.uid()),
        'owner', auth.uid() is not null
                 and exists (select from public.chat_traders t where t.user_id = auth.uid() and t.is_owner))
$$;
grant execute on function public.my_chat_roles() to anon, authenticated;

-- The accounts whose messages carry a badge: "owner" (the CEO, a trader too) or "trader". Their
-- messages show them to every reader of the rooms anyway.
create function public.chat_badge_holders() returns table (user_id uuid, badge text)
language sql stable security definer set search_path = ''
as $$
    select t.user_id, case when t.is_owner then 'owner' else 'trader' end
      from public.chat_traders t
     order by t.created_at, t.user_id
$$;
grant execute on function public.chat_badge_holders() to anon, authenticated;

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
REVOKE ALL ON FUNCTION public.chat_badge_holders() FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.chat_badge_holders() TO anon;
GRANT EXECUTE ON FUNCTION public.chat_badge_holders() TO authenticated;
GRANT EXECUTE ON FUNCTION public.chat_badge_holders() TO service_role;
REVOKE ALL ON TABLE public.chat_traders FROM PUBLIC, anon, authenticated, service_role;
GRANT DELETE ON TABLE public.chat_traders TO service_role;
GRANT INSERT ON TABLE public.chat_traders TO service_role;
GRANT SELECT ON TABLE public.chat_traders TO service_role;
GRANT UPDATE ON TABLE public.chat_traders TO service_role;
ALTER TABLE public.chat_traders ENABLE ROW LEVEL SECURITY;
REVOKE ALL ON FUNCTION public.my_chat_roles() FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.my_chat_roles() TO anon;
GRANT EXECUTE ON FUNCTION public.my_chat_roles() TO authenticated;
GRANT EXECUTE ON FUNCTION public.my_chat_roles() TO service_role;
