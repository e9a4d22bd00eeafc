-- Daily-use streaks. A day is a calendar day in Warsaw, the community's time zone.

create table public.user_streaks (
    user_id uuid primary key references public.users_auth (id) on delete cascade,
    current_streak integer not null default 0 check (current_streak >= 0),
    longest_streak integer not null default 0 check (longest_streak >= 0),
    last_active_date date,
    cached_level integer not null default 0,
    updated_at timestamptz not null default now()
);

grant select on public.user_streaks to authenticated;
create policy user_streaks_select_own on public.user_streaks for select to authenticated
    using (user_id = (select auth.uid()));

create function app_private.streak_json(s public.user_streaks) returns jsonb
language sql immutable
as $$
    select jsonb_build_object('user_id', s.user_id, 'current_streak', s.current_streak,
                              'longest_streak', s.longest_streak, 'last_active_date', s.last_active_date,
                              'cached_level', s.cached_level)
$$;
grant execute on function app_private.streak_json(public.user_streaks) to authenticated;

-- The user id is taken from the token; a different p_user_id is refused.
create function app_private.check_streak_user(p_user_id uuid) returns void
language plpgsql stable
as $$
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'a streak can be read or recorded only for the signed-in user' using errcode = '42501';
    end if;
end
$$;
grant execute on function app_private.check_streak_user(uuid) to authenticated;

create function public.update_user_streak(p_user_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    today date := (now() at time zone 'Europe/Warsaw')::date;
    s public.user_streaks;
begin
    perform app_private.check_streak_user(p_user_id);
    insert into public.user_streaks (user_id, current_streak, longest_streak, last_active_date)
    values (p_user_id, 1, 1, today)
    on conflict (user_id) do update set
        current_streak = case
            when public.user_streaks.last_active_date = today then public.user_streaks.current_streak
            when public.user_streaks.last_active_date = today - 1 then public.user_streaks.current_streak + 1
            else 1 end,
        last_active_date = today,
        updated_at = now()
    returning * into s;
    update public.user_streaks set longest_streak = greatest(longest_streak, current_streak)
     where user_id = p_user_id returning * into s;
    return app_private.streak_json(s);
end
$$;
grant execute on function public.update_user_streak(uuid) to authenticated;

create function public.get_user_streak(p_user_id uuid) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
    today date := (now() at time zone 'Europe/Warsaw')::date;
    s public.user_streaks;
begin
    perform app_private.check_streak_user(p_user_id);
    select * into s from public.user_streaks where user_id = p_user_id;
    if not found then
        return jsonb_build_object('user_id', p_user_id, 'current_streak', 0, 'longest_streak', 0,
                                  'last_active_date', null, 'cached_level', 0);
    end if;
    -- a streak not kept up yesterday or today has lapsed
    if s.last_active_date < today - 1 then
        s.current_streak := 0;
    end if;
    return app_private.streak_json(s);
end
$$;
grant execute on function public.get_user_streak(uuid) to authenticated;

-- The public ranking: ids, nicknames and streaks of members whose profile is visible.
create function public.get_top_streak_users(limit_count integer default 10)
returns table (user_id uuid, current_streak integer, nickname text, cached_level integer)
language sql stable security definer set search_path = ''
as $$
    select s.user_id, s.current_streak, p.nickname, s.cached_level
      from public.user_streaks s
      join public.users_auth u on u.id = s.user_id and u.deleted_at is null
      left join public.user_profiles p on p.user_id = s.user_id
     where coalesce(p.visibility, true)
       and s.current_streak > 0
       and s.last_active_date >= (now() at time zone 'Europe/Warsaw')::date - 1
     order by s.current_streak desc, s.updated_at asc
     limit least(greatest(coalesce(limit_count, 10), 0), 100)
$$;
grant execute on function public.get_top_streak_users(integer) to anon, authenticated;
