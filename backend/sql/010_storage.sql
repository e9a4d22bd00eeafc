-- Storage buckets and the rows of their objects. The bytes live on disk under the back end's
-- folder, one file per object id; who may read or write an object is decided by the policies
-- below, under the caller's role, as for every other table.

create schema if not exists storage;
grant usage on schema storage to anon, authenticated, service_role;

create table storage.buckets (
    id text primary key check (id ~ '^[a-z0-9._-]{1,63}$' and id not in ('.', '..')),
    name text not null unique,
    public boolean not null default false,
    file_size_limit bigint check (file_size_limit > 0),
    allowed_mime_types text[],
    owner uuid,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create table storage.objects (
    id uuid primary key default gen_random_uuid(),
    bucket_id text not null references storage.buckets (id),
    name text not null check (char_length(name) between 1 and 1024),
    owner uuid,
    metadata jsonb not null default '{}',
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    last_accessed_at timestamptz not null default now(),
    unique (bucket_id, name)
);

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;

grant select on storage.buckets to anon, authenticated;
grant select, insert, update, delete on storage.buckets, storage.objects to service_role;
grant select, insert, update, delete on storage.objects to authenticated;
grant select on storage.objects to anon;

-- The folders of an object name: foldername('a/b/c.png') = {a,b}.
create function storage.foldername(name text) returns text[]
language sql immutable
as $$
    select (string_to_array(name, '/'))[1:greatest(array_length(string_to_array(name, '/'), 1) - 1, 0)]
$$;

create function storage.filename(name text) returns text
language sql immutable
as $$
    select (string_to_array(name, '/'))[array_length(string_to_array(name, '/'), 1)]
$$;

grant execute on function storage.foldername(text), storage.filename(text) to anon, authenticated, service_role;

create policy buckets_visible on storage.buckets for select to anon, authenticated using (true);

-- By default a user keeps files under a first folder named by their own id, reads their own
-- files, and everybody reads the files of public buckets.
create policy objects_read on storage.objects for select to anon, authenticated
    using (
        owner = (select auth.uid())
        or exists (select 1 from storage.buckets b where b.id = bucket_id and b.public)
    );
create policy objects_insert_own_folder on storage.objects for insert to authenticated
    with check (owner = (select auth.uid()) and (storage.foldername(name))[1] = (select auth.uid())::text);
create policy objects_update_own on storage.objects for update to authenticated
    using (owner = (select auth.uid()))
    with check (owner = (select auth.uid()) and (storage.foldername(name))[1] = (select auth.uid())::text);
create policy objects_delete_own on storage.objects for delete to authenticated
    using (owner = (select auth.uid()));

-- Avatars: public, small, images only (the gateway also checks the bytes against the type).
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('avatars', 'avatars', true, 2 * 1024 * 1024, array['image/png', 'image/jpeg', 'image/webp'])
on conflict (id) do nothing;
