-- The question-quiz leaderboard that the sign-in prefetch warms. Until the quiz tables exist it
-- answers no rows; the quiz's own migration replaces the body.
create function public.get_quiz_leaderboard_top5()
returns table (
    member_id text,
    nickname text,
    total_points integer,
    total_correct integer,
    total_answered integer,
    accuracy_percentage numeric,
    rank_position integer
)
language sql stable
as $$
    select null::text, null::text, 0, 0, 0, 0::numeric, 0 where false
$$;
grant execute on function public.get_quiz_leaderboard_top5() to anon, authenticated;
