-- The lessons of practice modules 22 to 25 and of the RSI module, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('pr22_l137', 'praktyka_m22'), ('pr22_l138', 'praktyka_m22'), ('pr22_l139', 'praktyka_m22'),
    ('pr22_l140', 'praktyka_m22'), ('pr22_l141', 'praktyka_m22'), ('pr22_l142', 'praktyka_m22'),
    ('pr23_l143', 'praktyka_m23'), ('pr23_l144', 'praktyka_m23'), ('pr23_l145', 'praktyka_m23'),
    ('pr23_l146', 'praktyka_m23'), ('pr23_l147', 'praktyka_m23'), ('pr23_l148', 'praktyka_m23'),
    ('pr24_l149', 'praktyka_m24'), ('pr24_l150', 'praktyka_m24'), ('pr24_l151', 'praktyka_m24'),
    ('pr24_l152', 'praktyka_m24'), ('pr24_l153', 'praktyka_m24'), ('pr24_l154', 'praktyka_m24'),
    ('pr25_l155', 'praktyka_m25'), ('pr25_l156', 'praktyka_m25'), ('pr25_l157', 'praktyka_m25'),
    ('pr25_l158', 'praktyka_m25'), ('pr25_l159', 'praktyka_m25'), ('pr25_l160', 'praktyka_m25'),
    ('anal_6_l1', 'mod_rsi'), ('anal_6_l2', 'mod_rsi'), ('anal_6_l3', 'mod_rsi'), ('anal_6_l4', 'mod_rsi'),
    ('anal_6_l5', 'mod_rsi')
on conflict (lesson_id) do nothing;
