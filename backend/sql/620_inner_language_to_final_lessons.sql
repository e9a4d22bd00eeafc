-- The lessons of the internal-language, app-hygiene, progress-map, readiness and closing modules, so that
-- their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('jw_1', 'mod_jezyk_wewnetrzny'), ('jw_2', 'mod_jezyk_wewnetrzny'), ('jw_3', 'mod_jezyk_wewnetrzny'),
    ('jw_4', 'mod_jezyk_wewnetrzny'), ('jw_5', 'mod_jezyk_wewnetrzny'), ('hig_1', 'mod_higiena_aplikacji'),
    ('hig_2', 'mod_higiena_aplikacji'), ('hig_3', 'mod_higiena_aplikacji'), ('hig_4', 'mod_higiena_aplikacji'),
    ('mcp_1', 'mod_mapa_czasu'), ('mcp_2', 'mod_mapa_czasu'), ('mcp_3', 'mod_mapa_czasu'),
    ('mcp_4', 'mod_mapa_czasu'), ('mcp_5', 'mod_mapa_czasu'), ('cju_1', 'mod_czy_juz_umiem'),
    ('cju_2', 'mod_czy_juz_umiem'), ('cju_3', 'mod_czy_juz_umiem'), ('cju_4', 'mod_czy_juz_umiem'),
    ('cju_5', 'mod_czy_juz_umiem'), ('final_1', 'mod_co_dalej'), ('final_2', 'mod_co_dalej'),
    ('final_3', 'mod_co_dalej'), ('final_4', 'mod_co_dalej'), ('final_5', 'mod_co_dalej')
on conflict (lesson_id) do nothing;
