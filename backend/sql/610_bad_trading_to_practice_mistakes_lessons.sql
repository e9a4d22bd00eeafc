-- The lessons of the bad-trading, silent-market, first-scenarios and practice-mistakes modules, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('zly_1', 'mod_zly_trading'), ('zly_2', 'mod_zly_trading'), ('zly_3', 'mod_zly_trading'),
    ('zly_4', 'mod_zly_trading'), ('zly_5', 'mod_zly_trading'),
    ('grm_1', 'mod_gdy_rynek_milczy'), ('grm_2', 'mod_gdy_rynek_milczy'), ('grm_3', 'mod_gdy_rynek_milczy'),
    ('grm_4', 'mod_gdy_rynek_milczy'),
    ('anal_9_l1', 'mod_pierwsze_scenariusze'), ('anal_9_l2', 'mod_pierwsze_scenariusze'),
    ('anal_9_l3', 'mod_pierwsze_scenariusze'), ('anal_9_l4', 'mod_pierwsze_scenariusze'),
    ('anal_9_l5', 'mod_pierwsze_scenariusze'), ('anal_9_l6', 'mod_pierwsze_scenariusze'),
    ('bledy_1', 'mod_bledy_praktyki'), ('bledy_2', 'mod_bledy_praktyki'), ('bledy_3', 'mod_bledy_praktyki'),
    ('bledy_4', 'mod_bledy_praktyki'), ('bledy_5', 'mod_bledy_praktyki'), ('bledy_6', 'mod_bledy_praktyki'),
    ('bledy_7', 'mod_bledy_praktyki'), ('bledy_8', 'mod_bledy_praktyki'), ('bledy_9', 'mod_bledy_praktyki'),
    ('bledy_10', 'mod_bledy_praktyki')
on conflict (lesson_id) do nothing;
