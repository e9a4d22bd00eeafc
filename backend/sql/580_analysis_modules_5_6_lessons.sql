-- The technical-analysis and signal-hierarchy modules' lessons, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('anal_4_l1', 'mod_analiza_techniczna'), ('anal_4_l2', 'mod_analiza_techniczna'),
    ('anal_4_l3', 'mod_analiza_techniczna'), ('anal_4_l4', 'mod_analiza_techniczna'),
    ('anal_4_l5', 'mod_analiza_techniczna'), ('anal_4_l6', 'mod_analiza_techniczna'),
    ('anal_4_l7', 'mod_analiza_techniczna'),
    ('hier_0a', 'mod_hierarchia_sygnalow'), ('hier_0b', 'mod_hierarchia_sygnalow'),
    ('hier_0c', 'mod_hierarchia_sygnalow'), ('hier_1', 'mod_hierarchia_sygnalow'),
    ('hier_2', 'mod_hierarchia_sygnalow'), ('hier_3', 'mod_hierarchia_sygnalow'),
    ('hier_4', 'mod_hierarchia_sygnalow'), ('hier_5', 'mod_hierarchia_sygnalow')
on conflict (lesson_id) do nothing;
