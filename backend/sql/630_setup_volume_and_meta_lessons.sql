-- The lessons of the analysis-setup-trade, volume-momentum and meta-thinking modules, so that their
-- progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('ast_1', 'mod_analiza_setup_trade'), ('ast_2', 'mod_analiza_setup_trade'), ('ast_3', 'mod_analiza_setup_trade'),
    ('ast_4', 'mod_analiza_setup_trade'), ('ast_5', 'mod_analiza_setup_trade'),
    ('anal_5_l1', 'mod_wolumen_momentum'), ('anal_5_l2', 'mod_wolumen_momentum'), ('anal_5_l3', 'mod_wolumen_momentum'),
    ('anal_5_l4', 'mod_wolumen_momentum'), ('anal_5_l5', 'mod_wolumen_momentum'),
    ('meta_l1', 'mod_meta_myslenie'), ('meta_l2', 'mod_meta_myslenie'), ('meta_l3', 'mod_meta_myslenie'),
    ('meta_l4', 'mod_meta_myslenie'), ('meta_l5', 'mod_meta_myslenie'), ('meta_l6', 'mod_meta_myslenie'),
    ('meta_l7', 'mod_meta_myslenie'), ('meta_l8', 'mod_meta_myslenie'), ('meta_l9', 'mod_meta_myslenie')
on conflict (lesson_id) do nothing;
