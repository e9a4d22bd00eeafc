-- The market-structure and support-and-resistance modules' lessons, so that their progress is taken
-- like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('anal_2_l1', 'mod_struktura_rynku'), ('anal_2_l2', 'mod_struktura_rynku'), ('anal_2_l3', 'mod_struktura_rynku'),
    ('anal_2_l4', 'mod_struktura_rynku'), ('anal_2_l5', 'mod_struktura_rynku'), ('anal_2_l6', 'mod_struktura_rynku'),
    ('anal_2_l7', 'mod_struktura_rynku'),
    ('anal_3_l1', 'mod_wsparcie_opor'), ('anal_3_l2', 'mod_wsparcie_opor'), ('anal_3_l3', 'mod_wsparcie_opor'),
    ('anal_3_l4', 'mod_wsparcie_opor'), ('anal_3_l5', 'mod_wsparcie_opor'), ('anal_3_l6', 'mod_wsparcie_opor')
on conflict (lesson_id) do nothing;
