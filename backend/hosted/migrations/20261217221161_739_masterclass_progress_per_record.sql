-- Orvanta: backend/sql/739_masterclass_progress_per_record.sql for the hosted service, written by scripts/hosted-bundle.
-- from 739_masterclass_progress_per_record.sql b5677c8a309aee333defa5deed40053874b13f8e92f59725713d2889530f40e2

-- Masterclass progress pushes, record by record. A record the rules refuse (an unknown lesson, a
-- malformed field, a note over 20000 characters) is named in the answer and left out, and the
-- rest of the push is stored. A lesson's completion and passed quiz never go back to false: a
-- device that could not read the row pushes its older record of the lesson, and the later view of
-- the two is kept with both flags. Each note carries the time of its last edit (note_times): the
-- later edit wins, and an emptied note is an empty text with its time, so it stays empty on every
-- device that synchronises.

alter table public.masterclass_progress
    add column note_times jsonb not null default '{}' check (jsonb_typeof(note_times) = 'object');

-- What is wrong with one record of a push ('lessons progress', 'notes' or 'homework'), or null.
create function app_private.masterclass_record_problem(p_what text, p_lesson text, p_value jsonb)
returns text
language plpgsql stable set search_path = ''
as $$
declare
    f record;
begin
    if not exists (select 1 from public.masterclass_lessons k where k.lesson_id = p_lesson) then
        return format('%s names an unknown lesson: %s', p_what, left(p_lesson, 64));
    end if;
    if p_what = 'lessons progress' then
        if jsonb_typeof(p_value) <> 'object' then
            return format('the progress of lesson %s must be a JSON object', p_lesson);
        end if;
        for f in select * from jsonb_each(p_value) loop
            if f.key not in ('lessonId', 'isCompleted', 'quizPassed', 'quizScore', 'completedAt', 'lastViewedAt')
               or (f.key = 'lessonId' and jsonb_typeof(f.value) is distinct from 'string')
               or (f.key in ('isCompleted', 'quizPassed') and jsonb_typeof(f.value) is distinct from 'boolean')
               or (f.key = 'quizScore' and jsonb_typeof(f.value) not in ('number', 'null'))
               or (f.key in ('completedAt', 'lastViewedAt') and jsonb_typeof(f.value) not in ('string', 'null'))
               or (jsonb_typeof(f.value) = 'string' and char_length(f.value #>> '{}') > 64) then
                return format('the progress of lesson %s has an unknown or malformed field: %s', p_lesson,
                              left(f.key, 64));
            end if;
        end loop;
    elsif p_what = 'notes' then
        if jsonb_typeof(p_value) <> 'string' or char_length(p_value #>> '{}') > 20000 then
            return format('the note of lesson %s must be a text of at most 20000 characters', p_lesson);
        end if;
    elsif jsonb_typeof(p_value) <> 'array' or jsonb_array_length(p_value) > 100
          or exists (select 1 from jsonb_array_elements(p_value) t where jsonb_typeof(t) <> 'boolean') then
        return format('the homework of lesson %s must be a list of at most 100 ticks', p_lesson);
    end if;
    return null;
end
$$;
revoke execute on function app_private.masterclass_record_problem(text, text, jsonb) from public;

-- A time the client wrote, for ordering; none or unreadable is older than any.
create function app_private.masterclass_time(p_value jsonb) returns timestamptz
language plpgsql stable set search_path = ''
as $$
begin
    if jsonb_typeof(p_value) is distinct from 'string' then
        return '-infinity';
    end if;
    return (p_value #>> '{}')::timestamptz;
exception when others then
    return '-infinity';
end
$$;
revoke execute on function app_private.masterclass_time(jsonb) from public;

drop function public.merge_masterclass_progress(uuid, jsonb, jsonb, jsonb, text, text);

create function public.merge_masterclass_progress(
    p_user_id uuid,
    p_lessons_progress jsonb,
    p_notes jsonb,
    p_homework jsonb,
    p_last_viewed_module_id text,
    p_last_viewed_lesson_id text,
    p_note_times jsonb default null
) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    lessons jsonb := coalesce(p_lessons_progress, '{}');
    notes jsonb := coalesce(p_notes, '{}');
    homework jsonb := coalesce(p_homework, '{}');
    times jsonb := coalesce(p_note_times, '{}');
    stored public.masterclass_progress;
    new_lessons jsonb := '{}';
    new_notes jsonb := '{}';
    new_times jsonb := '{}';
    new_homework jsonb := '{}';
    refused jsonb := '[]';
    module_id text := p_last_viewed_module_id;
    lesson_id text := p_last_viewed_lesson_id;
    e record;
    problem text;
    old jsonb;
    chosen jsonb;
    flag text;
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'masterclass progress can be saved only for the signed-in user' using errcode = '42501';
    end if;
    if jsonb_typeof(lessons) <> 'object' or jsonb_typeof(notes) <> 'object' or jsonb_typeof(homework) <> 'object'
       or jsonb_typeof(times) <> 'object' then
        raise exception 'lessons progress, notes and homework must be JSON objects' using errcode = '22023';
    end if;
    if char_length(module_id) > 64 or char_length(lesson_id) > 64 then
        refused := refused || jsonb_build_object('part', 'last_viewed', 'lessonId', left(lesson_id, 64), 'reason',
                                                 'the last viewed module and lesson ids are at most 64 characters');
        module_id := null;
        lesson_id := null;
    end if;

    -- One push at a time per member, so that each compares with what the one before stored.
    insert into public.masterclass_progress (user_id) values (p_user_id) on conflict (user_id) do nothing;
    select * into stored from public.masterclass_progress m where m.user_id = p_user_id for update;

    for e in select l.key, l.value from jsonb_each(lessons) l loop
        problem := app_private.masterclass_record_problem('lessons progress', e.key, e.value);
        if problem is not null then
            refused := refused || jsonb_build_object('part', 'lessons_progress', 'lessonId', left(e.key, 64),
                                                     'reason', problem);
            continue;
        end if;
        old := stored.lessons_progress -> e.key;
        chosen := e.value;
        if jsonb_typeof(old) = 'object' then
            -- The later view wins, as on the device; equal times go to the push.
            if app_private.masterclass_time(old -> 'lastViewedAt') > app_private.masterclass_time(e.value -> 'lastViewedAt') then
                chosen := old;
            end if;
            foreach flag in array array['isCompleted', 'quizPassed'] loop
                if old -> flag = 'true'::jsonb or e.value -> flag = 'true'::jsonb then
                    chosen := chosen || jsonb_build_object(flag, true);
                end if;
            end loop;
            if chosen -> 'isCompleted' = 'true'::jsonb and jsonb_typeof(chosen -> 'completedAt') is distinct from 'string'
               and jsonb_typeof(old -> 'completedAt') = 'string' then
                chosen := chosen || jsonb_build_object('completedAt', old -> 'completedAt');
            end if;
        end if;
        new_lessons := new_lessons || jsonb_build_object(e.key, chosen);
    end loop;

    for e in select n.key, n.value from jsonb_each(notes) n loop
        problem := app_private.masterclass_record_problem('notes', e.key, e.value);
        if problem is null and times ? e.key and (jsonb_typeof(times -> e.key) <> 'string'
                                                  or char_length(times ->> e.key) > 64) then
            problem := format('the edit time of the note of lesson %s must be a text of at most 64 characters', e.key);
        end if;
        if problem is not null then
            refused := refused || jsonb_build_object('part', 'notes', 'lessonId', left(e.key, 64), 'reason', problem);
            continue;
        end if;
        -- A note edited later elsewhere stays; an edit as late or later (or emptying) replaces it.
        if app_private.masterclass_time(stored.note_times -> e.key) > app_private.masterclass_time(times -> e.key) then
            continue;
        end if;
        new_notes := new_notes || jsonb_build_object(e.key, e.value);
        if times ? e.key then
            new_times := new_times || jsonb_build_object(e.key, times -> e.key);
        end if;
    end loop;

    for e in select h.key, h.value from jsonb_each(homework) h loop
        problem := app_private.masterclass_record_problem('homework', e.key, e.value);
        if problem is not null then
            refused := refused || jsonb_build_object('part', 'homework', 'lessonId', left(e.key, 64), 'reason', problem);
            continue;
        end if;
        new_homework := new_homework || jsonb_build_object(e.key, e.value);
    end loop;

    update public.masterclass_progress m set
        lessons_progress = coalesce(m.lessons_progress, '{}') || new_lessons,
        notes = coalesce(m.notes, '{}') || new_notes,
        note_times = coalesce(m.note_times, '{}') || new_times,
        homework = coalesce(m.homework, '{}') || new_homework,
        last_viewed_module_id = coalesce(module_id, m.last_viewed_module_id),
        last_viewed_lesson_id = coalesce(lesson_id, m.last_viewed_lesson_id),
        updated_at = now()
    where m.user_id = p_user_id;
    if jsonb_array_length(refused) = 0 then
        return jsonb_build_object('success', true);
    end if;
    return jsonb_build_object('success', true, 'refused', refused);
end
$$;
revoke execute on function public.merge_masterclass_progress(uuid, jsonb, jsonb, jsonb, text, text, jsonb) from public;
grant execute on function public.merge_masterclass_progress(uuid, jsonb, jsonb, jsonb, text, text, jsonb) to authenticated;

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
REVOKE ALL ON FUNCTION app_private.masterclass_record_problem(text,text,jsonb) FROM PUBLIC, anon, authenticated, service_role;
REVOKE ALL ON FUNCTION app_private.masterclass_time(jsonb) FROM PUBLIC, anon, authenticated, service_role;
REVOKE ALL ON FUNCTION public.merge_masterclass_progress(uuid,jsonb,jsonb,jsonb,text,text,jsonb) FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.merge_masterclass_progress(uuid,jsonb,jsonb,jsonb,text,text,jsonb) TO authenticated;
GRANT EXECUTE ON FUNCTION public.merge_masterclass_progress(uuid,jsonb,jsonb,jsonb,text,text,jsonb) TO service_role;
