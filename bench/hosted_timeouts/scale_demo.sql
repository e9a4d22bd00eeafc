-- The demo data grown :factor times, as a community of that size would have it: members who signed
-- up over the past year (each with a profile, a streak and a device seen within the last days), and
-- the demo's chat messages, quiz answers, journal entries, error reports and signals copied once for
-- each further share, written by those members. Applied by run-role-timeouts after the demo seed.
create temporary table bench_users (n serial primary key, id uuid not null, member_id text);

insert into auth.users (id, email, email_confirmed_at, raw_user_meta_data, created_at, updated_at)
select gen_random_uuid(), 'member' || i || '@bench.orvanta.test', now(),
       jsonb_build_object('first_name', 'Członek', 'last_name', 'Numer ' || i),
       now() - (i % 365) * interval '1 day' - (i % 1440) * interval '1 minute', now()
  from generate_series(1, (select count(*) from auth.users) * (:factor - 1)) i;

insert into bench_users (id, member_id)
select a.id, a.member_id from public.users_auth a join auth.users u on u.id = a.id
 where u.email like '%@bench.orvanta.test' order by u.created_at;
update public.users_auth a set created_at = u.created_at,
       membership_status = (array['free', 'premium', 'free'])[1 + b.n % 3]
  from auth.users u, bench_users b where u.id = a.id and b.id = a.id;

insert into public.user_profiles (user_id, nickname)
select id, 'czlonek_' || n from bench_users on conflict do nothing;
insert into public.user_streaks (user_id, current_streak, longest_streak, last_active_date)
select id, n % 40, n % 90, current_date - (n % 10) from bench_users on conflict do nothing;
insert into public.push_tokens (user_id, device_id, device_token, last_seen_at)
select id, 'device-' || n, 'token-' || n, now() - (n % 72) * interval '1 hour' from bench_users;

-- The demo's rows of a table copied :factor - 1 times, each copy by another of the members above.
select set_config('bench.factor', :'factor', false);
do $$
declare
    t text;
    cols text;
    vals text;
    members integer := (select count(*) from bench_users);
begin
    foreach t in array array['chat_messages', 'quiz_results', 'trading_journal_entries', 'app_errors', 'signals'] loop
        if to_regclass('public.' || t) is null then
            continue;
        end if;
        select string_agg(quote_ident(a.attname), ', ' order by a.attnum),
               string_agg(case
                              when a.attname = 'user_id' then 'b.id'
                              when a.attname = 'member_id' then 'b.member_id'
                              when a.attname = 'id' and a.atttypid = 'uuid'::regtype then 'gen_random_uuid()'
                              when a.attname = 'created_at' then 'src.created_at - (k % 30) * interval ''1 day'''
                              else 'src.' || quote_ident(a.attname)
                          end, ', ' order by a.attnum)
          into cols, vals
          from pg_attribute a
          left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
         where a.attrelid = ('public.' || t)::regclass and a.attnum > 0 and not a.attisdropped
           and a.attgenerated = '' and a.attidentity = ''
           and not (a.attname = 'id' and d.adbin is not null);
        -- copy k of demo row rn goes to member (rn - 1) * (factor - 1) + k: another member for each copy
        execute format('insert into public.%I (%s) select %s from (select row_number() over () as bench_rn, s.* from public.%I s) src '
                       'cross join generate_series(1, %s) k '
                       'join bench_users b on b.n = ((src.bench_rn - 1) * %s + k - 1) %% %s + 1 on conflict do nothing',
                       t, cols, vals, t, current_setting('bench.factor')::integer - 1,
                       current_setting('bench.factor')::integer - 1, members);
    end loop;
end
$$;
analyze;
