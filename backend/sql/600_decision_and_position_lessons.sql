-- The lessons of the analysis-to-decision, numerical-thinking, analyst-to-executor, decision-system and
-- position-management modules, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('anal_8_l1', 'mod_laczenie_analizy'), ('anal_8_l2', 'mod_laczenie_analizy'), ('anal_8_l3', 'mod_laczenie_analizy'),
    ('anal_8_l4', 'mod_laczenie_analizy'), ('anal_8_l5', 'mod_laczenie_analizy'), ('anal_8_l6', 'mod_laczenie_analizy'),
    ('liczby_1', 'mod_myslenie_liczbowe'), ('liczby_2', 'mod_myslenie_liczbowe'), ('liczby_3', 'mod_myslenie_liczbowe'),
    ('liczby_4', 'mod_myslenie_liczbowe'), ('liczby_5', 'mod_myslenie_liczbowe'), ('liczby_6', 'mod_myslenie_liczbowe'),
    ('ade_1', 'mod_od_analityka_do_wykonawcy'), ('ade_2', 'mod_od_analityka_do_wykonawcy'),
    ('ade_3', 'mod_od_analityka_do_wykonawcy'), ('ade_4', 'mod_od_analityka_do_wykonawcy'),
    ('ade_5', 'mod_od_analityka_do_wykonawcy'),
    ('sys_1', 'mod_system_decyzyjny'), ('sys_2', 'mod_system_decyzyjny'), ('sys_3', 'mod_system_decyzyjny'),
    ('sys_4', 'mod_system_decyzyjny'), ('sys_5', 'mod_system_decyzyjny'), ('sys_6', 'mod_system_decyzyjny'),
    ('zarz_1', 'mod_zarzadzanie_pozycja'), ('zarz_2', 'mod_zarzadzanie_pozycja'), ('zarz_3', 'mod_zarzadzanie_pozycja'),
    ('zarz_4', 'mod_zarzadzanie_pozycja'), ('zarz_5', 'mod_zarzadzanie_pozycja'), ('zarz_6', 'mod_zarzadzanie_pozycja')
on conflict (lesson_id) do nothing;
