-- Writes hold to what the screens let a member do.

-- Chat: the edit mark is the server's. A changed text marks the message edited at that moment;
-- whatever else a client sends for the mark is dropped, so a changed text cannot hide its mark.
create or replace function app_private.touch_chat_message() returns trigger
language plpgsql
as $$
begin
    if not app_private.is_privileged() then
        new.is_edited := old.is_edited;
        new.edited_at := old.edited_at;
    end if;
    if new.content is distinct from old.content or new.body is distinct from old.body then
        new.updated_at := now();
        if not app_private.is_privileged() then
            new.is_edited := true;
            new.edited_at := now();
        end if;
    end if;
    return new;
end
$$;

-- The results room takes screenshots without text, also when a post is edited.
create policy chat_messages_results_room_update on public.chat_messages as restrictive for update to authenticated
    using (true)
    with check (app_private.chat_room_type(chat_id) is distinct from 'results'
                or (coalesce(content, '') = '' and coalesce(body, '') = ''));

-- The analyses' pictures are written by administrators only, the own-folder rule notwithstanding.
create policy analysis_images_admins_only_insert on storage.objects as restrictive for insert to authenticated
    with check (bucket_id <> 'analysis-images' or (select app_private.is_admin()));
create policy analysis_images_admins_only_update on storage.objects as restrictive for update to authenticated
    using (bucket_id <> 'analysis-images' or (select app_private.is_admin()))
    with check (bucket_id <> 'analysis-images' or (select app_private.is_admin()));
create policy analysis_images_admins_only_delete on storage.objects as restrictive for delete to authenticated
    using (bucket_id <> 'analysis-images' or (select app_private.is_admin()));

-- A device id is the client's word: only records of the installation that nobody owns move to
-- the caller (records already the caller's stay as they are); another member's records stay theirs.
create or replace function public.migrate_push_tokens_for_user(p_device_id text) returns void
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := auth.uid();
begin
    if v_user is null then
        raise exception 'push records can be moved only to a signed-in member' using errcode = '42501';
    end if;
    if not auth.within_limit('migrate-push-tokens:' || v_user, 30, interval '10 minutes') then
        raise exception 'Too many requests, try again later' using errcode = 'PT429';
    end if;
    -- A blank id names no installation.
    if nullif(trim(coalesce(p_device_id, '')), '') is null then
        return;
    end if;
    update public.push_tokens
       set user_id = v_user
     where device_id = p_device_id
       and (user_id is null or user_id = '00000000-0000-0000-0000-000000000000');
end
$$;

-- The lessons of the masterclass, which the progress procedure takes as keys. A module that
-- lands adds its lessons here (the service role may add them).
create table public.masterclass_lessons (
    lesson_id text primary key check (lesson_id ~ '^[A-Za-z0-9_-]{1,64}$'),
    module_id text not null check (module_id ~ '^[A-Za-z0-9_-]{1,64}$')
);
alter table public.masterclass_lessons enable row level security;
revoke all on public.masterclass_lessons from public, anon, authenticated;
grant select, insert, update, delete on public.masterclass_lessons to service_role;
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('p1_l1', 'podstawy_m1'), ('p1_l2', 'podstawy_m1'), ('p1_l3', 'podstawy_m1'), ('p1_l4', 'podstawy_m1'), ('p1_l5', 'podstawy_m1'), ('p1_l6', 'podstawy_m1'),
    ('p1_l7', 'podstawy_m1'), ('p10_l56', 'podstawy_m10'), ('p10_l57', 'podstawy_m10'), ('p10_l58', 'podstawy_m10'), ('p10_l59', 'podstawy_m10'), ('p10_l60', 'podstawy_m10'),
    ('p2_l8', 'podstawy_m2'), ('p2_l9', 'podstawy_m2'), ('p2_l10', 'podstawy_m2'), ('p2_l11', 'podstawy_m2'), ('p2_l12', 'podstawy_m2'), ('p2_l13', 'podstawy_m2'),
    ('p2_l14', 'podstawy_m2'), ('p3_l15', 'podstawy_m3'), ('p3_l16', 'podstawy_m3'), ('p3_l17', 'podstawy_m3'), ('p3_l18', 'podstawy_m3'), ('p3_l19', 'podstawy_m3'),
    ('p3_l20', 'podstawy_m3'), ('p4_l21', 'podstawy_m4'), ('p4_l22', 'podstawy_m4'), ('p4_l23', 'podstawy_m4'), ('p4_l24', 'podstawy_m4'), ('p4_l25', 'podstawy_m4'),
    ('p4_l26', 'podstawy_m4'), ('p5_l27', 'podstawy_m5'), ('p5_l28', 'podstawy_m5'), ('p5_l29', 'podstawy_m5'), ('p5_l30', 'podstawy_m5'), ('p5_l31', 'podstawy_m5'),
    ('p5_l32', 'podstawy_m5'), ('p6_l33', 'podstawy_m6'), ('p6_l34', 'podstawy_m6'), ('p6_l35', 'podstawy_m6'), ('p6_l36', 'podstawy_m6'), ('p6_l37', 'podstawy_m6'),
    ('p6_l38', 'podstawy_m6'), ('p7_l39', 'podstawy_m7'), ('p7_l40', 'podstawy_m7'), ('p7_l41', 'podstawy_m7'), ('p7_l42', 'podstawy_m7'), ('p7_l43', 'podstawy_m7'),
    ('p7_l44', 'podstawy_m7'), ('p8_l45', 'podstawy_m8'), ('p8_l46', 'podstawy_m8'), ('p8_l47', 'podstawy_m8'), ('p8_l48', 'podstawy_m8'), ('p8_l49', 'podstawy_m8'),
    ('p9_l50', 'podstawy_m9'), ('p9_l51', 'podstawy_m9'), ('p9_l52', 'podstawy_m9'), ('p9_l53', 'podstawy_m9'), ('p9_l54', 'podstawy_m9'), ('p9_l55', 'podstawy_m9'),
    ('s11_l61', 'srodowisko_m11'), ('s11_l62', 'srodowisko_m11'), ('s11_l63', 'srodowisko_m11'), ('s11_l64', 'srodowisko_m11'), ('s11_l65', 'srodowisko_m11'), ('s11_l66', 'srodowisko_m11'),
    ('s11_l67', 'srodowisko_m11'), ('s13_l76', 'srodowisko_m12'), ('s13_l77', 'srodowisko_m12'), ('s13_l78', 'srodowisko_m12'), ('s13_l79', 'srodowisko_m12'), ('s13_l80', 'srodowisko_m12'),
    ('s13_l81', 'srodowisko_m12'), ('s13_l82', 'srodowisko_m12'), ('s14_l83', 'srodowisko_m13'), ('s14_l84', 'srodowisko_m13'), ('s14_l85', 'srodowisko_m13'), ('s14_l86', 'srodowisko_m13'),
    ('s14_l87', 'srodowisko_m13'), ('s14_l88', 'srodowisko_m13'), ('s15_l89', 'srodowisko_m14'), ('s15_l90', 'srodowisko_m14'), ('s15_l91', 'srodowisko_m14'), ('s15_l92', 'srodowisko_m14'),
    ('s15_l93', 'srodowisko_m14'), ('s15_l94', 'srodowisko_m14'), ('s15_l95', 'srodowisko_m14'), ('s16_l96', 'srodowisko_m15'), ('s16_l97', 'srodowisko_m15'), ('s16_l98', 'srodowisko_m15'),
    ('s16_l99', 'srodowisko_m15'), ('s16_l100', 'srodowisko_m15'), ('s16_l101', 'srodowisko_m15'), ('s16_l102', 'srodowisko_m15'), ('s16_l103', 'srodowisko_m15'), ('s17_l104', 'srodowisko_m16'),
    ('s17_l105', 'srodowisko_m16'), ('s17_l106', 'srodowisko_m16'), ('s17_l107', 'srodowisko_m16'), ('s17_l108', 'srodowisko_m16'), ('s17_l109', 'srodowisko_m16'), ('s18_l110', 'srodowisko_m17'),
    ('s18_l111', 'srodowisko_m17'), ('s18_l112', 'srodowisko_m17'), ('s18_l113', 'srodowisko_m17'), ('s18_l114', 'srodowisko_m17'), ('s18_l115', 'srodowisko_m17'), ('s18_l116', 'srodowisko_m17'),
    ('s18_l117', 'srodowisko_m17'), ('s19_l118', 'srodowisko_m18'), ('s19_l119', 'srodowisko_m18'), ('s19_l120', 'srodowisko_m18'), ('s19_l121', 'srodowisko_m18'), ('s19_l122', 'srodowisko_m18'),
    ('s19_l123', 'srodowisko_m18'), ('s20_l124', 'srodowisko_m19'), ('s20_l125', 'srodowisko_m19'), ('s20_l126', 'srodowisko_m19'), ('s20_l127', 'srodowisko_m19'), ('s20_l128', 'srodowisko_m19'),
    ('s20_l129', 'srodowisko_m19');

-- What is wrong with a progress push, or null: every key a known lesson, each lesson's record in
-- the store's shape, each note a text, each homework a list of ticks.
create function app_private.masterclass_progress_problem(p_lessons jsonb, p_notes jsonb, p_homework jsonb)
returns text
language plpgsql stable set search_path = ''
as $$
declare
    e record;
    f record;
begin
    if jsonb_typeof(p_lessons) <> 'object' or jsonb_typeof(p_notes) <> 'object'
       or jsonb_typeof(p_homework) <> 'object' then
        return 'lessons progress, notes and homework must be JSON objects';
    end if;
    for e in select m.what, m.key, m.value
               from (select 'lessons progress' as what, l.key, l.value from jsonb_each(p_lessons) l
                     union all select 'notes', n.key, n.value from jsonb_each(p_notes) n
                     union all select 'homework', h.key, h.value from jsonb_each(p_homework) h) m loop
        if not exists (select 1 from public.masterclass_lessons k where k.lesson_id = e.key) then
            return format('%s names an unknown lesson: %s', e.what, left(e.key, 64));
        end if;
        if e.what = 'lessons progress' then
            if jsonb_typeof(e.value) <> 'object' then
                return format('the progress of lesson %s must be a JSON object', e.key);
            end if;
            for f in select * from jsonb_each(e.value) loop
                if f.key not in ('lessonId', 'isCompleted', 'quizPassed', 'quizScore', 'completedAt', 'lastViewedAt')
                   or (f.key = 'lessonId' and jsonb_typeof(f.value) is distinct from 'string')
                   or (f.key in ('isCompleted', 'quizPassed') and jsonb_typeof(f.value) is distinct from 'boolean')
                   or (f.key = 'quizScore' and jsonb_typeof(f.value) not in ('number', 'null'))
                   or (f.key in ('completedAt', 'lastViewedAt') and jsonb_typeof(f.value) not in ('string', 'null'))
                   or (jsonb_typeof(f.value) = 'string' and char_length(f.value #>> '{}') > 64) then
                    return format('the progress of lesson %s has an unknown or malformed field: %s', e.key,
                                  left(f.key, 64));
                end if;
            end loop;
        elsif e.what = 'notes' then
            if jsonb_typeof(e.value) <> 'string' or char_length(e.value #>> '{}') > 20000 then
                return format('the note of lesson %s must be a text of at most 20000 characters', e.key);
            end if;
        elsif jsonb_typeof(e.value) <> 'array' or jsonb_array_length(e.value) > 100
              or exists (select 1 from jsonb_array_elements(e.value) t where jsonb_typeof(t) <> 'boolean') then
            return format('the homework of lesson %s must be a list of at most 100 ticks', e.key);
        end if;
    end loop;
    return null;
end
$$;
revoke execute on function app_private.masterclass_progress_problem(jsonb, jsonb, jsonb) from public;

create or replace function public.merge_masterclass_progress(
    p_user_id uuid,
    p_lessons_progress jsonb,
    p_notes jsonb,
    p_homework jsonb,
    p_last_viewed_module_id text,
    p_last_viewed_lesson_id text
) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    lessons jsonb := coalesce(p_lessons_progress, '{}');
    notes jsonb := coalesce(p_notes, '{}');
    homework jsonb := coalesce(p_homework, '{}');
    problem text;
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'masterclass progress can be saved only for the signed-in user' using errcode = '42501';
    end if;
    problem := app_private.masterclass_progress_problem(lessons, notes, homework);
    if problem is null and (char_length(p_last_viewed_module_id) > 64 or char_length(p_last_viewed_lesson_id) > 64) then
        problem := 'the last viewed module and lesson ids are at most 64 characters';
    end if;
    if problem is not null then
        raise exception '%', problem using errcode = '22023';
    end if;
    insert into public.masterclass_progress as m
        (user_id, lessons_progress, notes, homework, last_viewed_module_id, last_viewed_lesson_id, updated_at)
    values (p_user_id, lessons, notes, homework, p_last_viewed_module_id, p_last_viewed_lesson_id, now())
    on conflict (user_id) do update set
        lessons_progress = coalesce(m.lessons_progress, '{}') || excluded.lessons_progress,
        notes = coalesce(m.notes, '{}') || excluded.notes,
        homework = coalesce(m.homework, '{}') || excluded.homework,
        last_viewed_module_id = coalesce(excluded.last_viewed_module_id, m.last_viewed_module_id),
        last_viewed_lesson_id = coalesce(excluded.last_viewed_lesson_id, m.last_viewed_lesson_id),
        updated_at = now();
    return jsonb_build_object('success', true);
end
$$;

-- Quiz answers: the category is the question's, as correctness and points are.
create or replace function app_private.score_quiz_result() returns trigger
language plpgsql
set search_path = ''
as $$
declare
    q public.questions;
begin
    select * into q from public.questions where id = new.question_id;
    new.correct := coalesce(new.selected_index = q.correct_index, false);
    new.points := case when new.correct then 1 else 0 end;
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
