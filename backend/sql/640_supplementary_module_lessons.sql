-- The lessons of the five supplementary modules (CFD, the broker, when things go wrong, randomness,
-- the learning process), so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('cfd_l1', 'mod_cfd'), ('cfd_l2', 'mod_cfd'), ('cfd_l3', 'mod_cfd'),
    ('cfd_l4', 'mod_cfd'), ('cfd_l5', 'mod_cfd'),
    ('broker_l1', 'mod_broker'), ('broker_l2', 'mod_broker'), ('broker_l3', 'mod_broker'),
    ('broker_l4', 'mod_broker'), ('broker_l5', 'mod_broker'),
    ('awar_l1', 'mod_awaryjne'), ('awar_l2', 'mod_awaryjne'), ('awar_l3', 'mod_awaryjne'),
    ('awar_l4', 'mod_awaryjne'), ('awar_l5', 'mod_awaryjne'),
    ('loso_l1', 'mod_losowosc'), ('loso_l2', 'mod_losowosc'), ('loso_l3', 'mod_losowosc'),
    ('loso_l4', 'mod_losowosc'), ('loso_l5', 'mod_losowosc'),
    ('proc_l1', 'mod_proces_nauki'), ('proc_l2', 'mod_proces_nauki'), ('proc_l3', 'mod_proces_nauki'),
    ('proc_l4', 'mod_proces_nauki'), ('proc_l5', 'mod_proces_nauki'), ('proc_l6', 'mod_proces_nauki')
on conflict (lesson_id) do nothing;
