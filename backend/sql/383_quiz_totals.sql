-- The quiz standings read per-member totals that the answers keep current, instead of totalling
-- every answer on each call: the top five reads a handful of rows however many members play.

create table app_private.quiz_member_totals (
    member_id text primary key,
    total_points integer not null,
    total_correct integer not null,
    total_answered integer not null check (total_answered > 0),
    last_answer_at timestamptz not null
);
alter table app_private.quiz_member_totals enable row level security;
revoke all on app_private.quiz_member_totals from public, anon, authenticated;
create index quiz_member_totals_standing
    on app_private.quiz_member_totals (total_points desc, total_correct desc, last_answer_at asc);

-- The totals of the given members, counted again from their answers (a member's answers are few
-- and indexed); a member without answers leaves the table.
create function app_private.recount_quiz_members(p_members text[]) returns void
language sql volatile security definer set search_path = ''
as $$
    with counted as (
        select m.member_id,
               coalesce(sum(r.points), 0)::integer as total_points,
               (count(r.id) filter (where r.correct))::integer as total_correct,
               count(r.id)::integer as total_answered,
               max(r.created_at) as last_answer_at
          from unnest(p_members) as m(member_id)
          left join public.quiz_results r on r.member_id = m.member_id
         group by m.member_id
    ), gone as (
        delete from app_private.quiz_member_totals t
         using counted c where c.member_id = t.member_id and c.total_answered = 0
    )
    insert into app_private.quiz_member_totals as t
        (member_id, total_points, total_correct, total_answered, last_answer_at)
    select member_id, total_points, total_correct, total_answered, last_answer_at
      from counted where total_answered > 0
    on conflict (member_id) do update set
        total_points = excluded.total_points, total_correct = excluded.total_correct,
        total_answered = excluded.total_answered, last_answer_at = excluded.last_answer_at
$$;
revoke execute on function app_private.recount_quiz_members(text[]) from public;

-- Once per statement, for the members whose answers it changed.
create function app_private.quiz_totals_follow_answers() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if tg_op = 'INSERT' then
        perform app_private.recount_quiz_members(array(select distinct n.member_id from new_rows n));
    elsif tg_op = 'DELETE' then
        perform app_private.recount_quiz_members(array(select distinct o.member_id from old_rows o));
    else
        perform app_private.recount_quiz_members(array(select n.member_id from new_rows n
                                                       union select o.member_id from old_rows o));
    end if;
    return null;
end
$$;
revoke execute on function app_private.quiz_totals_follow_answers() from public;
create trigger quiz_totals_after_insert after insert on public.quiz_results
    referencing new table as new_rows for each statement execute function app_private.quiz_totals_follow_answers();
create trigger quiz_totals_after_update after update on public.quiz_results
    referencing old table as old_rows new table as new_rows
    for each statement execute function app_private.quiz_totals_follow_answers();
create trigger quiz_totals_after_delete after delete on public.quiz_results
    referencing old table as old_rows for each statement execute function app_private.quiz_totals_follow_answers();

select app_private.recount_quiz_members(array(select distinct member_id from public.quiz_results));

-- The same standings as before, from the totals.
create or replace function app_private.quiz_standings()
returns table (member_id text, total_points integer, total_correct integer, total_answered integer,
               accuracy_percentage numeric, rank_position integer, last_answer_at timestamptz)
language sql stable security definer
set search_path = ''
as $$
    select t.member_id, t.total_points, t.total_correct, t.total_answered,
           round(t.total_correct * 100.0 / t.total_answered, 2),
           (rank() over (order by t.total_points desc, t.total_correct desc, t.last_answer_at asc))::integer,
           t.last_answer_at
      from app_private.quiz_member_totals t
$$;
revoke execute on function app_private.quiz_standings() from public;

-- The five best read off the standing index: the first five and whoever ties with the fifth,
-- whose places are their places in the whole table.
create or replace function public.get_quiz_leaderboard_top5()
returns table (
    member_id text,
    nickname text,
    total_points integer,
    total_correct integer,
    total_answered integer,
    accuracy_percentage numeric,
    rank_position integer
)
language sql stable security definer
set search_path = ''
as $$
    with best as (
        select t.*
          from app_private.quiz_member_totals t
         order by t.total_points desc, t.total_correct desc, t.last_answer_at asc
         fetch first 5 rows with ties
    ), placed as (
        select b.*, (rank() over (order by b.total_points desc, b.total_correct desc, b.last_answer_at asc))::integer
                        as rank_position
          from best b
    )
    select s.member_id, nullif(trim(p.nickname), ''), s.total_points, s.total_correct, s.total_answered,
           round(s.total_correct * 100.0 / s.total_answered, 2), s.rank_position
      from placed s
      left join public.users_auth u on u.member_id = s.member_id
      left join public.user_profiles p on p.user_id = u.id and p.visibility
     order by s.rank_position, s.member_id
     limit 5
$$;
grant execute on function public.get_quiz_leaderboard_top5() to anon, authenticated;
