-- The first practice module's lessons, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('pr21_l130', 'praktyka_m21'), ('pr21_l131', 'praktyka_m21'), ('pr21_l132', 'praktyka_m21'),
    ('pr21_l133', 'praktyka_m21'), ('pr21_l134', 'praktyka_m21'), ('pr21_l135', 'praktyka_m21'),
    ('pr21_l136', 'praktyka_m21')
on conflict (lesson_id) do nothing;
