-- Applied at every start with the demo data: the second trader's Polish trading room keeps its
-- posts inside the last twelve hours (in their order), so that its day-delayed replay has nothing
-- to show yet and says so, while its live feed still reads them.

with posts as (
    select id,
           row_number() over (order by created_at, id) as n,
           count(*) over () as total
      from public.chat_messages
     where chat_id = 'a1b2c3d4-5678-9abc-def0-123456789abc'
)
update public.chat_messages m
   set created_at = now() - interval '12 hours' + interval '11 hours' * p.n / p.total
  from posts p
 where m.id = p.id;
