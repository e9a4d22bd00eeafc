-- The lessons of the decision and position-management modules, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('zarz_1', 'mod_zarzadzanie_pozycja'), ('zarz_2', 'mod_zarzadzanie_pozycja'), ('zarz_3', 'mod_zarzadzanie_pozycja'),
    ('zarz_4', 'mod_zarzadzanie_pozycja'), ('zarz_5', 'mod_zarzadzanie_pozycja'), ('zarz_6', 'mod_zarzadzanie_pozycja')
on conflict (lesson_id) do nothing;
