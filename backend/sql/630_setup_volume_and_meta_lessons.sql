-- The lessons of the analysis-setup-trade and volume-momentum modules, so that their progress is
-- taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('ast_1', 'mod_analiza_setup_trade'), ('ast_2', 'mod_analiza_setup_trade'), ('ast_3', 'mod_analiza_setup_trade'),
    ('ast_4', 'mod_analiza_setup_trade'), ('ast_5', 'mod_analiza_setup_trade'),
    ('anal_5_l1', 'mod_wolumen_momentum'), ('anal_5_l2', 'mod_wolumen_momentum'), ('anal_5_l3', 'mod_wolumen_momentum'),
    ('anal_5_l4', 'mod_wolumen_momentum'), ('anal_5_l5', 'mod_wolumen_momentum')
on conflict (lesson_id) do nothing;
