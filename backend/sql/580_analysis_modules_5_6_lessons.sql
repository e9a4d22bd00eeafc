-- The technical-analysis and signal-hierarchy modules' lessons, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('anal_4_l1', 'mod_analiza_techniczna'), ('anal_4_l2', 'mod_analiza_techniczna'),
    ('anal_4_l3', 'mod_analiza_techniczna'), ('anal_4_l4', 'mod_analiza_techniczna'),
    ('anal_4_l5', 'mod_analiza_techniczna'), ('anal_4_l6', 'mod_analiza_techniczna'),
    ('anal_4_l7', 'mod_analiza_techniczna')
on conflict (lesson_id) do nothing;
