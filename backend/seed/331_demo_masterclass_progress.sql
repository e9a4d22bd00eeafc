-- Anna's masterclass progress: the first lessons of the fundamentals done, one of them without
-- its quiz yet. Her app takes it over at the first synchronisation after signing in.

insert into public.masterclass_progress (user_id, lessons_progress, last_viewed_module_id, last_viewed_lesson_id)
values ('a11ce000-0000-4000-8000-00000000d001',
        jsonb_build_object(
            'p1_l1', jsonb_build_object('lessonId', 'p1_l1', 'isCompleted', true, 'quizPassed', true, 'quizScore', 90,
                                        'completedAt', to_char(now() - interval '6 days', 'YYYY-MM-DD"T"HH24:MI:SS')),
            'p1_l2', jsonb_build_object('lessonId', 'p1_l2', 'isCompleted', true, 'quizPassed', true, 'quizScore', 80,
                                        'completedAt', to_char(now() - interval '5 days', 'YYYY-MM-DD"T"HH24:MI:SS')),
            'p1_l3', jsonb_build_object('lessonId', 'p1_l3', 'isCompleted', true, 'quizPassed', true, 'quizScore', 100,
                                        'completedAt', to_char(now() - interval '3 days', 'YYYY-MM-DD"T"HH24:MI:SS')),
            'p1_l4', jsonb_build_object('lessonId', 'p1_l4', 'isCompleted', true, 'quizPassed', false,
                                        'completedAt', to_char(now() - interval '1 day', 'YYYY-MM-DD"T"HH24:MI:SS'))),
        'podstawy_m1', 'p1_l4')
on conflict (user_id) do nothing;
