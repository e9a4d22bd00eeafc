-- The question quiz: the questions of each category, every member's stored answers, the member's
-- statistics, the top five and the reset of a category. Anyone reads the questions (the education
-- hub counts them signed out too); members read and write only their own answers, and the server,
-- not the client, decides whether an answer was right and what it scores.

create table public.questions (
    id text primary key,
    question text not null,
    options text[] not null,
    correct_index integer not null,
    category text,
    explanation text,
    question_en text,
    options_en text[],
    explanation_en text,
    -- The client reads one bad row as a broken category, so such rows cannot exist here.
    constraint questions_correct_index_in_options check (correct_index >= 0 and correct_index < cardinality(options)),
    constraint questions_options_are_texts check (array_position(options, null) is null),
    -- The English options stand position for position for the Polish ones: the stored index is the Polish one.
    constraint questions_options_en_match check (
        options_en is null or (cardinality(options_en) = cardinality(options) and array_position(options_en, null) is null))
);
create index questions_category on public.questions (category);

grant select on public.questions to anon, authenticated;
create policy questions_read on public.questions for select to anon, authenticated using (true);

-- The caller's member id, without letting anyone read the account table.
create function app_private.current_member_id() returns text
language sql stable security definer set search_path = ''
as $$
    select member_id from public.users_auth where id = auth.uid() and deleted_at is null
$$;
revoke execute on function app_private.current_member_id() from public;
grant execute on function app_private.current_member_id() to anon, authenticated, service_role;

-- One row per member and question; answers without a question id are plain inserts (NULLs never
-- conflict). No foreign key: answers to a deleted question stay, and the review skips them.
create table public.quiz_results (
    id bigint generated always as identity primary key,
    member_id text not null,
    user_id text,
    question_id text,
    category text,
    correct boolean not null default false,
    selected_index integer,
    points integer not null default 0,
    created_at timestamptz not null default now(),
    constraint quiz_results_member_question unique (member_id, question_id)
);
create index quiz_results_member_category on public.quiz_results (member_id, category);
create index quiz_results_member_time on public.quiz_results (member_id, created_at desc);

grant select, insert, update on public.quiz_results to authenticated;
create policy quiz_results_select_own on public.quiz_results for select to authenticated
    using (member_id = (select app_private.current_member_id()));
create policy quiz_results_insert_own on public.quiz_results for insert to authenticated
    with check (member_id = (select app_private.current_member_id()) and user_id = (select auth.uid())::text);
create policy quiz_results_update_own on public.quiz_results for update to authenticated
    using (member_id = (select app_private.current_member_id()))
    with check (member_id = (select app_private.current_member_id()) and user_id = (select auth.uid())::text);

-- Correctness, points and time are the server's: whatever a client sends, an answer scores one
-- point at most, and only when it picks the question's correct option. The demo seed and the
-- service may place answers in the past.
create function app_private.score_quiz_result() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    new.correct := coalesce(new.selected_index = (select q.correct_index from public.questions q
                                                  where q.id = new.question_id), false);
    new.points := case when new.correct then 1 else 0 end;
    if not app_private.is_privileged() or new.created_at is null then
        new.created_at := now();
    end if;
    return new;
end
$$;
create trigger score_quiz_result before insert or update on public.quiz_results
    for each row execute function app_private.score_quiz_result();

-- Every member's totals with his place: points, then correct answers, then whoever reached them
-- first (the earlier last answer).
create function app_private.quiz_standings()
returns table (member_id text, total_points integer, total_correct integer, total_answered integer,
               accuracy_percentage numeric, rank_position integer, last_answer_at timestamptz)
language sql stable
set search_path = ''
as $$
    with totals as (
        select r.member_id,
               sum(r.points)::integer as total_points,
               (count(*) filter (where r.correct))::integer as total_correct,
               count(*)::integer as total_answered,
               max(r.created_at) as last_answer_at
          from public.quiz_results r
         group by r.member_id
    )
    select t.member_id, t.total_points, t.total_correct, t.total_answered,
           round(t.total_correct * 100.0 / t.total_answered, 2),
           (rank() over (order by t.total_points desc, t.total_correct desc, t.last_answer_at asc))::integer,
           t.last_answer_at
      from totals t
$$;
revoke execute on function app_private.quiz_standings() from public;

-- The member's own figures (an administrator may ask for anyone's); any other member id answers
-- no row. A member without answers gets zeros and no place.
create function public.get_user_quiz_stats(p_member_id text)
returns table (total_points integer, total_correct integer, total_answered integer,
               accuracy_percentage numeric, rank_position integer, points_by_category jsonb)
language plpgsql stable security definer
set search_path = ''
as $$
begin
    if p_member_id is null
       or (p_member_id is distinct from app_private.current_member_id() and not app_private.is_admin()) then
        return;
    end if;
    return query
        select coalesce(s.total_points, 0), coalesce(s.total_correct, 0), coalesce(s.total_answered, 0),
               coalesce(s.accuracy_percentage, 0::numeric), coalesce(s.rank_position, 0),
               coalesce((select jsonb_object_agg(c.category, c.points)
                           from (select coalesce(r.category, 'ogolny') as category, sum(r.points)::integer as points
                                   from public.quiz_results r where r.member_id = p_member_id
                                  group by 1) c), '{}'::jsonb)
          from (select 1) one
          left join app_private.quiz_standings() s on s.member_id = p_member_id;
end
$$;
grant execute on function public.get_user_quiz_stats(text) to authenticated;

-- The five best in standing order, signed-out callers included. Member ids are no credential, so
-- they may show; a nickname only when its profile is visible, as the profiles' own rule has it.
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
    select s.member_id, nullif(trim(p.nickname), ''), s.total_points, s.total_correct, s.total_answered,
           s.accuracy_percentage, s.rank_position
      from app_private.quiz_standings() s
      left join public.users_auth u on u.member_id = s.member_id
      left join public.user_profiles p on p.user_id = u.id and p.visibility
     order by s.rank_position, s.member_id
     limit 5
$$;
grant execute on function public.get_quiz_leaderboard_top5() to anon, authenticated;

-- Deletes the caller's answers of one category. The member id must be the caller's own.
create function public.reset_quiz_results_for_user(p_member_id text, p_category text) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
    caller text := app_private.current_member_id();
    deleted integer;
    remaining integer;
begin
    if caller is null or p_member_id is distinct from caller then
        return jsonb_build_object('success', false, 'error', 'forbidden');
    end if;
    delete from public.quiz_results r where r.member_id = caller and r.category = p_category;
    get diagnostics deleted = row_count;
    select count(*)::integer into remaining from public.questions q where q.category = p_category;
    return jsonb_build_object('success', true, 'deleted_count', deleted, 'remaining_questions', remaining,
                              'message', format('Deleted %s answers of category %s', deleted, p_category));
end
$$;
grant execute on function public.reset_quiz_results_for_user(text, text) to authenticated;

-- The hub reloads the leaderboard on answers; each subscriber hears the answers it may read.
alter publication supabase_realtime add table public.quiz_results;
