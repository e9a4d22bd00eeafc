-- Chat images and live-event cards.
--
-- Images of messages live in the public bucket "chat-images": at most 5 MiB, PNG, JPEG or WebP (the
-- gateway checks the bytes against the type). The default object policies keep each writer under a
-- first folder named by their own id; a stored image is never replaced, so a message's picture
-- cannot change under it.
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('chat-images', 'chat-images', true, 5 * 1024 * 1024, array['image/png', 'image/jpeg', 'image/webp'])
on conflict (id) do nothing;

create policy chat_images_never_replaced on storage.objects as restrictive for update to authenticated
    using (bucket_id <> 'chat-images');

-- Event cards announce the team's live meetings: only administrators post them.
create policy chat_messages_events_by_admins on public.chat_messages as restrictive for insert to authenticated
    with check (message_type <> 'event' or (select app_private.is_admin()));
