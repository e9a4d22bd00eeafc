-- Masterclass progress: one row per member with their lesson progress, notes and homework ticks,
-- each a JSON object keyed by lesson id. Members read their own row; every write goes through
-- merge_masterclass_progress, which only ever writes the caller's row.

create table public.masterclass_progress (
    user_id uuid primary key references public.users_auth (id) on delete cascade,
    lessons_progress jsonb not null default '{}' check (jsonb_typeof(lessons_progress) = 'object'),
    notes jsonb not null default '{}' check (jsonb_typeof(notes) = 'object'),
    homework jsonb not null default '{}' check (jsonb_typeof(homework) = 'object'),
    last_viewed_module_id text,
    last_viewed_lesson_id text,
    updated_at timestamptz not null default now()
);

grant select on public.masterclass_progress to authenticated;
create policy masterclass_progress_select_own on public.masterclass_progress for select to authenticated
    using (user_id = (select auth.uid()));

-- The client has merged its state with the row already, so each map is laid over the stored one
-- key by key; last-viewed ids the client does not know keep their stored values.
create function public.merge_masterclass_progress(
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
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'masterclass progress can be saved only for the signed-in user' using errcode = '42501';
    end if;
    if jsonb_typeof(lessons) <> 'object' or jsonb_typeof(notes) <> 'object' or jsonb_typeof(homework) <> 'object' then
        raise exception 'lessons progress, notes and homework must be JSON objects' using errcode = '22023';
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
grant execute on function public.merge_masterclass_progress(uuid, jsonb, jsonb, jsonb, text, text) to authenticated;
