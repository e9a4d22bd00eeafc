-- The moderation screen follows the reports live, and administrators lift blocks. Who lifted a
-- block and when is the server's to say: the client may only switch a block off.

alter publication supabase_realtime add table public.content_reports;

alter table public.admin_user_blocks
    add column unblocked_by uuid references public.users_auth (id) on delete set null;

grant update (is_active, unblocked_at, unblocked_by) on public.admin_user_blocks to authenticated;
create policy admin_user_blocks_admin_update on public.admin_user_blocks for update to authenticated
    using ((select app_private.is_admin())) with check ((select app_private.is_admin()));

-- A block ends once, stamped with the server's time and the caller; it never starts again by an
-- update (blocks come from the block procedure), and the stamps of a block are not rewritten.
create function app_private.stamp_unblock() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    if new.is_active and not old.is_active then
        raise exception 'a lifted block cannot be switched on again' using errcode = '42501',
            hint = 'block the member again through block_user_and_archive_messages';
    end if;
    if old.is_active and not new.is_active then
        new.unblocked_at := now();
        new.unblocked_by := auth.uid();
    else
        new.unblocked_at := old.unblocked_at;
        new.unblocked_by := old.unblocked_by;
    end if;
    return new;
end
$$;
create trigger stamp_unblock before update on public.admin_user_blocks
    for each row execute function app_private.stamp_unblock();
