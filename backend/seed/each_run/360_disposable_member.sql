-- Applied at every start with the demo data: the disposable demo member deleted in an earlier run
-- is active again, so that every demo can delete it once more.

update public.users_auth set status = 'ACTIVE', deleted_at = null, updated_at = now()
 where id = 'de1e7e00-0000-4000-8000-00000000d360' and (deleted_at is not null or upper(status) = 'DELETED');
