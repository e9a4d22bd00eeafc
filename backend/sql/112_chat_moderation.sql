-- Moderation of the chat: members' own block lists and reports, and the administrators' blocks
-- and deletions, which keep a copy of every message they remove.

create table public.user_blocks (
    blocker_user_id uuid not null default auth.uid() references public.users_auth (id) on delete cascade,
    blocked_user_id uuid not null references public.users_auth (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (blocker_user_id, blocked_user_id),
    check (blocker_user_id <> blocked_user_id)
);
grant select, delete on public.user_blocks to authenticated;
grant insert (blocker_user_id, blocked_user_id) on public.user_blocks to authenticated;
create policy user_blocks_own on public.user_blocks for all to authenticated
    using (blocker_user_id = (select auth.uid())) with check (blocker_user_id = (select auth.uid()));

create table public.content_reports (
    id uuid primary key default gen_random_uuid(),
    message_id uuid,
    message_text text check (char_length(message_text) <= 10000),
    offender_user_id uuid references public.users_auth (id) on delete set null,
    reported_by uuid not null default auth.uid() references public.users_auth (id) on delete cascade,
    reason text check (char_length(reason) <= 500),
    status text not null default 'new',
    created_at timestamptz not null default now(),
    resolved_at timestamptz,
    resolved_by uuid references public.users_auth (id) on delete set null
);
create index content_reports_reporter on public.content_reports (reported_by);
grant select on public.content_reports to authenticated;
grant insert (message_id, message_text, offender_user_id, reported_by, reason, status)
    on public.content_reports to authenticated;
grant update (status, resolved_at, resolved_by), delete on public.content_reports to authenticated;
create policy content_reports_insert_own on public.content_reports for insert to authenticated
    with check (reported_by = (select auth.uid()) and status = 'new');
create policy content_reports_read on public.content_reports for select to authenticated
    using (reported_by = (select auth.uid()) or (select app_private.is_admin()));
create policy content_reports_admin_update on public.content_reports for update to authenticated
    using ((select app_private.is_admin())) with check ((select app_private.is_admin()));
create policy content_reports_admin_delete on public.content_reports for delete to authenticated
    using ((select app_private.is_admin()));

-- Written only by the block procedure.
create table public.admin_user_blocks (
    id uuid primary key default gen_random_uuid(),
    blocked_user_id uuid not null references public.users_auth (id) on delete cascade,
    is_active boolean not null default true,
    block_reason text,
    blocked_at timestamptz not null default now(),
    blocked_by uuid references public.users_auth (id) on delete set null,
    report_id uuid references public.content_reports (id) on delete set null,
    unblocked_at timestamptz
);
create index admin_user_blocks_active on public.admin_user_blocks (blocked_user_id) where is_active;
grant select on public.admin_user_blocks to authenticated;
create policy admin_user_blocks_read on public.admin_user_blocks for select to authenticated
    using (blocked_user_id = (select auth.uid()) or (select app_private.is_admin()));

-- What the administrators removed, as it was.
create table public.chat_messages_archive (
    id uuid primary key,
    chat_id uuid not null,
    user_id uuid not null,
    content text,
    body text,
    image_url text,
    message_type text,
    reply_to_message_id uuid,
    metadata jsonb,
    created_at timestamptz,
    edited_at timestamptz,
    archived_at timestamptz not null default now(),
    archived_by uuid,
    archive_reason text,
    report_id uuid
);
grant select on public.chat_messages_archive to authenticated;
create policy chat_messages_archive_admin on public.chat_messages_archive for select to authenticated
    using ((select app_private.is_admin()));

-- A member blocked by an administrator sends nothing.
create function app_private.refuse_blocked_sender() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if exists (select 1 from public.admin_user_blocks b where b.blocked_user_id = new.user_id and b.is_active) then
        raise exception 'this account is blocked from sending messages' using errcode = '42501',
            hint = 'an administrator blocked the sender';
    end if;
    return new;
end
$$;
create trigger refuse_blocked_sender before insert on public.chat_messages
    for each row execute function app_private.refuse_blocked_sender();

create function app_private.archive_messages(p_ids uuid[], p_reason text, p_report_id uuid) returns integer
language sql security definer set search_path = ''
as $$
    with copied as (
        insert into public.chat_messages_archive (id, chat_id, user_id, content, body, image_url, message_type,
                                                  reply_to_message_id, metadata, created_at, edited_at,
                                                  archived_by, archive_reason, report_id)
        select m.id, m.chat_id, m.user_id, m.content, m.body, m.image_url, m.message_type, m.reply_to_message_id,
               m.metadata, m.created_at, m.edited_at, auth.uid(), p_reason, p_report_id
          from public.chat_messages m where m.id = any (p_ids)
        on conflict (id) do nothing
        returning 1
    )
    select count(*)::integer from copied
$$;
revoke execute on function app_private.archive_messages(uuid[], text, uuid) from public;

create function app_private.resolve_report(p_report_id uuid) returns void
language sql security definer set search_path = ''
as $$
    update public.content_reports set status = 'resolved', resolved_at = now(), resolved_by = auth.uid()
     where id = p_report_id
$$;
revoke execute on function app_private.resolve_report(uuid) from public;

-- Blocks a member, archives and deletes all their messages, and resolves the report it came from.
create function public.block_user_and_archive_messages(p_user_id uuid, p_block_reason text,
                                                       p_report_id uuid default null) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    ids uuid[];
    archived integer;
    deleted integer;
begin
    if not app_private.is_admin() then
        return jsonb_build_object('success', false, 'error', 'only administrators may block members');
    end if;
    if p_user_id is null or not exists (select 1 from public.users_auth where id = p_user_id) then
        return jsonb_build_object('success', false, 'error', 'no such member');
    end if;
    if p_user_id = auth.uid() then
        return jsonb_build_object('success', false, 'error', 'administrators cannot block themselves');
    end if;
    if p_report_id is not null and not exists (select 1 from public.content_reports where id = p_report_id) then
        return jsonb_build_object('success', false, 'error', 'no such report');
    end if;
    if not exists (select 1 from public.admin_user_blocks where blocked_user_id = p_user_id and is_active) then
        insert into public.admin_user_blocks (blocked_user_id, block_reason, blocked_by, report_id)
        values (p_user_id, p_block_reason, auth.uid(), p_report_id);
    end if;
    select coalesce(array_agg(id), '{}') into ids from public.chat_messages where user_id = p_user_id;
    archived := app_private.archive_messages(ids, p_block_reason, p_report_id);
    delete from public.chat_messages where id = any (ids);
    get diagnostics deleted = row_count;
    if p_report_id is not null then
        perform app_private.resolve_report(p_report_id);
    end if;
    return jsonb_build_object('success', true, 'deleted_messages', deleted, 'archived_messages', archived);
end
$$;
grant execute on function public.block_user_and_archive_messages(uuid, text, uuid) to authenticated;

-- Archives and deletes one message, and resolves the report it came from.
create function public.delete_message_and_archive(p_message_id uuid, p_report_id uuid default null) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
    if not app_private.is_admin() then
        return jsonb_build_object('success', false, 'error', 'only administrators may delete messages');
    end if;
    if p_message_id is null or not exists (select 1 from public.chat_messages where id = p_message_id) then
        return jsonb_build_object('success', false, 'error', 'no such message');
    end if;
    if p_report_id is not null and not exists (select 1 from public.content_reports where id = p_report_id) then
        return jsonb_build_object('success', false, 'error', 'no such report');
    end if;
    perform app_private.archive_messages(array[p_message_id], 'deleted by an administrator', p_report_id);
    delete from public.chat_messages where id = p_message_id;
    if p_report_id is not null then
        perform app_private.resolve_report(p_report_id);
    end if;
    return jsonb_build_object('success', true);
end
$$;
grant execute on function public.delete_message_and_archive(uuid, uuid) to authenticated;
