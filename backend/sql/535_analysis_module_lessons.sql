-- The first two analysis modules' lessons, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('norm_1', 'mod_normalny_rynek'), ('norm_2', 'mod_normalny_rynek'), ('norm_3', 'mod_normalny_rynek'),
    ('norm_4', 'mod_normalny_rynek'), ('norm_5', 'mod_normalny_rynek'),
    ('anal_1_l1', 'mod_jak_patrzec'), ('anal_1_l2', 'mod_jak_patrzec'), ('anal_1_l3', 'mod_jak_patrzec'),
    ('anal_1_l4', 'mod_jak_patrzec'), ('anal_1_l5', 'mod_jak_patrzec'), ('anal_1_l6', 'mod_jak_patrzec')
on conflict (lesson_id) do nothing;
