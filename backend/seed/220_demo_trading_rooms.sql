-- Demo posts of the trading-room feeds: three days in each of the six rooms (texts, texts with a
-- chart, one chart alone), with members' reactions. The charts are the analyses' demo pictures.

-- psql's variables do not reach into the block below: the address goes through a setting.
select set_config('orvanta.seed_gateway_url', :'gateway_url', false) as seed_gateway_url \gset

do $$
declare
    anna constant uuid := 'a11ce000-0000-4000-8000-00000000d001';
    piotr constant uuid := 'b0b00000-0000-4000-8000-00000000d002';
    team constant uuid := 'ad000000-0000-4000-8000-00000000d0ad';
    velko constant uuid := '7e1c0000-0000-4000-8000-00000000d003';
    brastow constant uuid := 'b7a50000-0000-4000-8000-00000000d004';
    chart1 constant text := current_setting('orvanta.seed_gateway_url') || '/storage/v1/object/public/analysis-images/demo/chart-1.png';
    chart2 constant text := current_setting('orvanta.seed_gateway_url') || '/storage/v1/object/public/analysis-images/demo/chart-2.png';
    room record;
    post_id uuid;
begin
    for room in
        select * from (values
            ('b2c3d4e5-6789-0abc-def1-234567890abc'::uuid, velko, true, 'XAUUSD'),
            ('e5f6a7b8-9012-34ab-cdef-555555555555'::uuid, velko, false, 'XAUUSD'),
            ('a1b2c3d4-5678-9abc-def0-123456789abc'::uuid, brastow, true, 'BTCUSD'),
            ('f7a8b9c0-1234-56ab-cdef-777777777777'::uuid, brastow, false, 'BTCUSD'),
            ('c4d5e6f7-8901-2abc-def3-456789012abc'::uuid, team, true, 'US100'),
            ('e6f7a8b9-0123-45ab-cdef-666666666666'::uuid, team, false, 'US100'))
            as r (chat_id, author, polish, symbol)
    loop
        insert into public.chat_messages (chat_id, user_id, content, created_at, views_count)
        values (room.chat_id, room.author,
                case when room.polish then room.symbol || ': plan na tydzień — strefa popytu pod ceną, czekamy na reakcję.'
                     else room.symbol || ': plan for the week — demand zone below price, waiting for a reaction.' end,
                now() - interval '2 days 2 hours', 41);
        insert into public.chat_messages (chat_id, user_id, content, image_url, message_type, created_at, views_count)
        values (room.chat_id, room.author,
                case when room.polish then room.symbol || ' H4: wybicie z konsolidacji, wykres poniżej.'
                     else room.symbol || ' H4: breakout from the range, chart below.' end,
                chart1, 'mixed', now() - interval '1 day 3 hours', 35)
        returning id into post_id;
        insert into public.chat_message_reactions (message_id, user_id, emoji)
        values (post_id, anna, '🔥'), (post_id, piotr, '🔥'), (post_id, piotr, '👍')
        on conflict do nothing;
        insert into public.chat_messages (chat_id, user_id, content, image_url, message_type, created_at)
        values (room.chat_id, room.author, '📷', chart2, 'image', now() - interval '1 day 1 hour');
        insert into public.chat_messages (chat_id, user_id, content, created_at, views_count)
        values (room.chat_id, room.author,
                case when room.polish then room.symbol || ': pierwszy cel osiągnięty, przesuwamy SL na wejście.'
                     else room.symbol || ': first target reached, moving the SL to entry.' end,
                now() - interval '50 minutes', 12)
        returning id into post_id;
        insert into public.chat_message_reactions (message_id, user_id, emoji)
        values (post_id, anna, '👍'), (post_id, anna, '👏')
        on conflict do nothing;
    end loop;
end
$$;
