-- A member may read the referral code they own (the profile offers the affiliate panel to owners),
-- while codes stay look-up-by-code for everyone else: the gateway also accepts user_id=eq. with the
-- caller's own id, and refuses any other id as a listing.
comment on table public.referral_codes is
    'Referral codes and their owners. gateway:lookup-by=code gateway:owned-by=user_id';
