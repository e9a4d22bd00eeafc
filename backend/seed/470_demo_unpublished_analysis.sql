-- An analysis the administrator has taken back: active but unpublished, so that the analysis
-- manager shows that state (members never see it).
insert into public.trader_analyses (id, title, subtitle, content_md, visibility, analysis_type, is_published,
                                    published_at, tags, author_id)
values ('5a000000-0000-4000-8000-0000000000f1', 'NZD/USD: szkic na przyszły tydzień', 'Wersja robocza',
        E'Robocza analiza pary **NZD/USD** przed decyzją RBNZ.', 'public', 'weekly', false,
        now() - interval '8 days', '{NZDUSD,Szkic}', 'ad000000-0000-4000-8000-00000000d0ad')
on conflict (id) do nothing;

insert into public.trader_analysis_sections (analysis_id, title, content_md, display_order)
values ('5a000000-0000-4000-8000-0000000000f1', 'Tło', 'RBNZ utrzymuje stopy bez zmian od trzech posiedzeń.', 0)
on conflict do nothing;
