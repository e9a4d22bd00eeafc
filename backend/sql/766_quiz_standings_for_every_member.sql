-- Every open education hub refreshes its leaderboard when any member answers. A member reads only
-- their own answers (and so hears only their own on the answers' change feed); what everyone may
-- see is the standings. This table mirrors each member's totals, which the server keeps from the
-- judged answers: no question, option or judgement of any single answer is in it. Members read it
-- and it is in the change feed, so a change of anyone's totals reaches every hub at once.

create table public.quiz_member_standings (
    member_id text primary key,
    total_points integer not null,
    total_correct integer not null,
    total_answered integer not null,
    updated_at timestamptz not null default now()
);
alter table public.quiz_member_standings enable row level security;
revoke all on public.quiz_member_standings from public, anon, authenticated;
grant select on public.quiz_member_standings to authenticated;
create policy quiz_member_standings_read on public.quiz_member_standings for select to authenticated using (true);

insert into public.quiz_member_standings (member_id, total_points, total_correct, total_answered)
select member_id, total_points, total_correct, total_answered from app_private.quiz_member_totals;

-- Every recount writes the row again, unchanged or not: each answer is one change on the feed.
create function app_private.quiz_standings_follow_totals() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if tg_op = 'DELETE' then
        delete from public.quiz_member_standings s where s.member_id = old.member_id;
        return null;
    end if;
    insert into public.quiz_member_standings as s (member_id, total_points, total_correct, total_answered, updated_at)
    values (new.member_id, new.total_points, new.total_correct, new.total_answered, now())
    on conflict (member_id) do update set
        total_points = excluded.total_points, total_correct = excluded.total_correct,
        total_answered = excluded.total_answered, updated_at = excluded.updated_at;
    return null;
end
$$;
revoke execute on function app_private.quiz_standings_follow_totals() from public;
create trigger quiz_standings_follow_totals after insert or update or delete on app_private.quiz_member_totals
    for each row execute function app_private.quiz_standings_follow_totals();

alter publication supabase_realtime add table public.quiz_member_standings;
