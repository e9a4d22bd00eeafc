-- A chart for the open EURUSD buy: a direct image in a public bucket of the local storage. Its
-- bytes are backend/seed/storage/signal-charts/demo/eurusd-h1.png (backend-up stores them under
-- the object's id); the link names the gateway's address, which backend-up passes as gateway_url.

insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('signal-charts', 'signal-charts', true, 5 * 1024 * 1024, array['image/png', 'image/jpeg', 'image/webp'])
on conflict (id) do nothing;

insert into storage.objects (id, bucket_id, name, metadata)
values ('5ec00000-0000-4000-8000-000000000001', 'signal-charts', 'demo/eurusd-h1.png',
        '{"mimetype": "image/png", "size": 5690, "cacheControl": "max-age=3600"}')
on conflict (bucket_id, name) do nothing;

update public.signals
   set chart_url = :'gateway_url' || '/storage/v1/object/public/signal-charts/demo/eurusd-h1.png'
 where id = '5e000000-0000-4000-8000-000000000001' and chart_url is null;
