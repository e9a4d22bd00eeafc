-- The lessons of practice modules 26 to 29 and of the macro-calendar module, so that their progress is taken like the others'.
insert into public.masterclass_lessons (lesson_id, module_id) values
    ('pr26_l161', 'praktyka_m26'), ('pr26_l162', 'praktyka_m26'), ('pr26_l163', 'praktyka_m26'),
    ('pr26_l164', 'praktyka_m26'), ('pr26_l165', 'praktyka_m26'),
    ('pr27_l166', 'praktyka_m27'), ('pr27_l167', 'praktyka_m27'), ('pr27_l168', 'praktyka_m27'),
    ('pr27_l169', 'praktyka_m27'), ('pr27_l170', 'praktyka_m27'), ('pr27_l171', 'praktyka_m27'),
    ('pr28_l172', 'praktyka_m28'), ('pr28_l173', 'praktyka_m28'), ('pr28_l174', 'praktyka_m28'),
    ('pr28_l175', 'praktyka_m28'), ('pr28_l176', 'praktyka_m28'), ('pr28_l177', 'praktyka_m28'),
    ('pr29_l178', 'praktyka_m29'), ('pr29_l179', 'praktyka_m29'), ('pr29_l180', 'praktyka_m29'),
    ('pr29_l181', 'praktyka_m29'), ('pr29_l182', 'praktyka_m29'), ('pr29_l183', 'praktyka_m29'),
    ('anal_7_l1', 'mod_makro_kalendarz'), ('anal_7_l2', 'mod_makro_kalendarz'), ('anal_7_l3', 'mod_makro_kalendarz'),
    ('anal_7_l4', 'mod_makro_kalendarz'), ('anal_7_l5', 'mod_makro_kalendarz'), ('anal_7_l6', 'mod_makro_kalendarz'),
    ('anal_7_l7', 'mod_makro_kalendarz')
on conflict (lesson_id) do nothing;
