-- Trader analyses: the articles of the in-house traders, their ordered sections and the follow-up
-- notes the administrators write. Everybody reads published, active articles; signed-in readers
-- their sections and notes; only administrators write (and read everything), as themselves.

create table public.trader_analyses (
    id uuid primary key default gen_random_uuid(),
    title text not null default '',
    subtitle text,
    content_md text,
    visibility text default 'premium',
    analysis_type text default 'daily',
    is_published boolean default false,
    is_active boolean not null default true,
    is_closed boolean default false,
    status text default 'open',
    closed_reason text,
    close_status text,
    close_note text,
    published_at timestamptz not null default now(),
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    closed_at timestamptz,
    cover_url text,
    tags text[] not null default '{}',
    author_id uuid default auth.uid() references public.users_auth (id) on delete set null,
    read_time_min integer,
    pin_order integer,
    title_en text,
    subtitle_en text,
    content_md_en text
);
create index trader_analyses_listing
    on public.trader_analyses (is_published, is_active, analysis_type, published_at desc);

create table public.trader_analysis_sections (
    id uuid primary key default gen_random_uuid(),
    analysis_id uuid not null references public.trader_analyses (id) on delete cascade,
    title text,
    title_en text,
    content_md text,
    content_md_en text,
    image_url text,
    display_order integer not null,
    created_at timestamptz not null default now(),
    updated_at timestamptz,
    -- two writers adding at once get an error instead of two sections in one place
    unique (analysis_id, display_order)
);

create table public.trader_analysis_updates (
    id uuid primary key default gen_random_uuid(),
    analysis_id uuid not null references public.trader_analyses (id) on delete cascade,
    message_md text not null,
    message_md_en text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index trader_analysis_updates_by_analysis on public.trader_analysis_updates (analysis_id, created_at desc);

alter table public.trader_analyses enable row level security;
alter table public.trader_analysis_sections enable row level security;
alter table public.trader_analysis_updates enable row level security;

grant select on public.trader_analyses to anon, authenticated;
-- Guests may ask and get no rows (the policies below are for signed-in readers), not an error.
grant select on public.trader_analysis_sections, public.trader_analysis_updates to anon, authenticated;
grant insert, update, delete on public.trader_analyses, public.trader_analysis_sections,
    public.trader_analysis_updates to authenticated;

-- Unpublished and soft-deleted articles stay out of everybody's reads but the administrators',
-- also when read by id.
create policy trader_analyses_read_published on public.trader_analyses for select to anon, authenticated
    using ((is_published and is_active) or (select app_private.is_admin()));
create policy trader_analyses_admin_insert on public.trader_analyses for insert to authenticated
    with check ((select app_private.is_admin()) and author_id = (select auth.uid()));
create policy trader_analyses_admin_update on public.trader_analyses for update to authenticated
    using ((select app_private.is_admin())) with check ((select app_private.is_admin()));
create policy trader_analyses_admin_delete on public.trader_analyses for delete to authenticated
    using ((select app_private.is_admin()));

-- Sections and notes are readable where their article is (its own policy applies inside).
create policy trader_analysis_sections_read on public.trader_analysis_sections for select to authenticated
    using (exists (select 1 from public.trader_analyses a where a.id = analysis_id));
create policy trader_analysis_updates_read on public.trader_analysis_updates for select to authenticated
    using (exists (select 1 from public.trader_analyses a where a.id = analysis_id));

do $$
declare
    t text;
begin
    foreach t in array array['trader_analysis_sections', 'trader_analysis_updates'] loop
        execute format('create policy %I on public.%I for insert to authenticated
                            with check ((select app_private.is_admin()))', t || '_admin_insert', t);
        execute format('create policy %I on public.%I for update to authenticated
                            using ((select app_private.is_admin())) with check ((select app_private.is_admin()))',
                       t || '_admin_update', t);
        execute format('create policy %I on public.%I for delete to authenticated
                            using ((select app_private.is_admin()))', t || '_admin_delete', t);
    end loop;
end
$$;

-- A member's write is refused outright (42501), not quietly matched to no row, so that the
-- administrators' screens can tell a missing right from a missing row.
create function app_private.trader_analyses_admin_only() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    if current_user in ('anon', 'authenticated') and not app_private.is_admin() then
        raise exception 'only administrators write trader analyses' using errcode = '42501';
    end if;
    return null;
end
$$;

do $$
declare
    t text;
begin
    foreach t in array array['trader_analyses', 'trader_analysis_sections', 'trader_analysis_updates'] loop
        execute format('create trigger %I before insert or update or delete on public.%I
                            for each statement execute function app_private.trader_analyses_admin_only()',
                       t || '_admin_only', t);
    end loop;
end
$$;

alter publication supabase_realtime add table public.trader_analyses, public.trader_analysis_sections,
    public.trader_analysis_updates;

-- A new article and its sections in one transaction: either all of it is there or none. The
-- sections are a list of {"title", "contentMd", "imageUrl"} and take the positions 0, 1, 2 ...
create function public.create_trader_analysis(p_title text, p_subtitle text, p_content_md text,
                                              p_visibility text, p_analysis_type text,
                                              p_sections jsonb default '[]')
returns setof public.trader_analyses
language plpgsql security invoker set search_path = ''
as $$
declare
    v_row public.trader_analyses;
    v_section jsonb;
    v_position integer := 0;
    v_image text;
begin
    if p_sections is not null and jsonb_typeof(p_sections) <> 'array' then
        raise exception 'p_sections must be a list' using errcode = '22023';
    end if;
    insert into public.trader_analyses (title, subtitle, content_md, visibility, analysis_type, is_published,
                                        author_id, tags)
    values (btrim(coalesce(p_title, '')), nullif(btrim(coalesce(p_subtitle, '')), ''), btrim(coalesce(p_content_md, '')),
            p_visibility, p_analysis_type, true, auth.uid(), '{}')
    returning * into v_row;
    for v_section in select value from jsonb_array_elements(coalesce(p_sections, '[]')) loop
        if jsonb_typeof(v_section) <> 'object' or jsonb_typeof(v_section -> 'title') is distinct from 'string'
           or jsonb_typeof(v_section -> 'contentMd') is distinct from 'string' then
            raise exception 'section % needs a title and a contentMd text', v_position using errcode = '22023';
        end if;
        v_image := nullif(btrim(coalesce(v_section ->> 'imageUrl', '')), '');
        insert into public.trader_analysis_sections (analysis_id, title, content_md, image_url, display_order)
        values (v_row.id, btrim(v_section ->> 'title'), btrim(v_section ->> 'contentMd'), v_image, v_position);
        v_position := v_position + 1;
    end loop;
    return next v_row;
end
$$;
revoke execute on function public.create_trader_analysis(text, text, text, text, text, jsonb) from public, anon;
grant execute on function public.create_trader_analysis(text, text, text, text, text, jsonb) to authenticated;

-- Pictures of the analyses' sections and covers: public to read, administrators upload.
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('analysis-images', 'analysis-images', true, 5 * 1024 * 1024, array['image/png', 'image/jpeg', 'image/webp'])
on conflict (id) do nothing;
create policy analysis_images_admin_write on storage.objects for insert to authenticated
    with check (bucket_id = 'analysis-images' and (select app_private.is_admin()));
