-- The question quiz is judged by the server. Clients read a question without its correct option
-- and explanations; those come back only with the judgement of the member's own answer
-- (answer_quiz_question) and, for the questions the member has answered, with the review
-- (my_answered_questions). An answer is stored once: nobody rewrites it. A question answered
-- again after a reset of its category scores at most what its first answer scored, so that a
-- reset and a second round with the correct options now known add no points.
revoke select on public.questions from anon, authenticated;
grant select (id, question, options, category, question_en, options_en) on public.questions to anon, authenticated;

drop policy quiz_results_insert_own on public.quiz_results;
drop policy quiz_results_update_own on public.quiz_results;
revoke insert, update, delete on public.quiz_results from anon, authenticated;

-- The first judgement of every question each member answered, kept through resets.
create table app_private.quiz_judged_questions (
    member_id text not null,
    question_id text not null,
    first_correct boolean not null,
    primary key (member_id, question_id)
);
alter table app_private.quiz_judged_questions enable row level security;
revoke all on app_private.quiz_judged_questions from public, anon, authenticated;
insert into app_private.quiz_judged_questions (member_id, question_id, first_correct)
select member_id, question_id, correct from public.quiz_results where question_id is not null;

-- Whether the member's first answer to the question was right; none before any answer.
create function app_private.quiz_first_judgement(p_member_id text, p_question_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
    select j.first_correct from app_private.quiz_judged_questions j
     where j.member_id = p_member_id and j.question_id = p_question_id
$$;
revoke execute on function app_private.quiz_first_judgement(text, text) from public;
grant execute on function app_private.quiz_first_judgement(text, text) to service_role;

create function app_private.record_quiz_judgement() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    insert into app_private.quiz_judged_questions (member_id, question_id, first_correct)
    select distinct on (n.member_id, n.question_id) n.member_id, n.question_id, n.correct
      from new_rows n where n.question_id is not null
    on conflict do nothing;
    return null;
end
$$;
revoke execute on function app_private.record_quiz_judgement() from public;
create trigger record_quiz_judgement after insert on public.quiz_results
    referencing new table as new_rows for each statement execute function app_private.record_quiz_judgement();

-- As before, with no point for a new answer to a question whose first answer was wrong.
create or replace function app_private.score_quiz_result() returns trigger
language plpgsql
set search_path = ''
as $$
declare
    q public.questions;
begin
    select * into q from public.questions where id = new.question_id;
    new.correct := coalesce(new.selected_index = q.correct_index, false);
    new.points := case
        when not new.correct then 0
        when tg_op = 'INSERT' and not coalesce(app_private.quiz_first_judgement(new.member_id, new.question_id), true)
            then 0
        else 1
    end;
    -- a member's answer files under its question's category; the seed and the service place
    -- answers as they are (also to questions that are gone)
    if not app_private.is_privileged() then
        new.category := q.category;
    end if;
    if not app_private.is_privileged() or new.created_at is null then
        new.created_at := now();
    end if;
    return new;
end
$$;

-- Stores the signed-in member's answer to one question (-1: the time ran out) unless one is
-- stored already, and answers the stored judgement with the question's correct option and
-- explanations. An answer without a question scores nothing and is stored as given.
create function public.answer_quiz_question(p_member_id text, p_user_id text, p_question_id text,
                                            p_selected_index integer) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    caller text := app_private.current_member_id();
    q public.questions;
    r public.quiz_results;
    fresh boolean;
begin
    if caller is null or p_member_id is distinct from caller or p_user_id is distinct from auth.uid()::text then
        raise exception 'answers are stored for the signed-in member only' using errcode = '42501';
    end if;
    if p_selected_index is null then
        raise exception 'an answer needs its selected index' using errcode = '22023';
    end if;
    if p_question_id is null then
        insert into public.quiz_results (member_id, user_id, question_id, category, selected_index)
        values (caller, p_user_id, null, null, p_selected_index)
        returning * into r;
        return jsonb_build_object('question_id', null, 'selected_index', r.selected_index, 'correct', r.correct,
                                  'points', r.points, 'stored_now', true);
    end if;
    select * into q from public.questions where id = p_question_id;
    if not found then
        raise exception 'no question %', p_question_id using errcode = '22023';
    end if;
    if p_selected_index < -1 or p_selected_index >= cardinality(q.options) then
        raise exception 'question % has no option %', p_question_id, p_selected_index using errcode = '22023';
    end if;
    insert into public.quiz_results (member_id, user_id, question_id, category, selected_index)
    values (caller, p_user_id, q.id, q.category, p_selected_index)
    on conflict (member_id, question_id) do nothing
    returning * into r;
    fresh := r.id is not null;
    if not fresh then
        select * into r from public.quiz_results x where x.member_id = caller and x.question_id = q.id;
    end if;
    return jsonb_build_object('question_id', q.id, 'selected_index', r.selected_index, 'correct', r.correct,
                              'points', r.points, 'correct_index', q.correct_index, 'explanation', q.explanation,
                              'explanation_en', q.explanation_en, 'stored_now', fresh);
end
$$;
grant execute on function public.answer_quiz_question(text, text, text, integer) to authenticated;

-- The whole rows of the given questions that the signed-in member has answered, for the review.
create function public.my_answered_questions(p_question_ids text[]) returns setof public.questions
language sql stable security definer set search_path = ''
as $$
    select q.* from public.questions q
     where q.id = any (p_question_ids)
       and exists (select from public.quiz_results r
                    where r.member_id = (select app_private.current_member_id()) and r.question_id = q.id)
$$;
grant execute on function public.my_answered_questions(text[]) to authenticated;
