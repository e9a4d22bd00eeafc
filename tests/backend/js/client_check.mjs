// The official JS client against the local back end: sign-up and sign-in, selects with filters
// and embedded relations, an upsert, procedures, storage and a server function.
// Reads SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY from the environment.
import { createClient } from '@supabase/supabase-js';
import { randomBytes } from 'node:crypto';
// Node 20 has no WebSocket of its own; the client wants one even when realtime is unused.
import ws from 'ws';

const url = process.env.SUPABASE_URL;
const anonKey = process.env.SUPABASE_ANON_KEY;
const serviceKey = process.env.SUPABASE_SERVICE_ROLE_KEY;
const options = { auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: ws } };

let failures = 0;
function check(condition, what, detail) {
  if (condition) {
    console.log(`ok - ${what}`);
  } else {
    failures += 1;
    console.log(`not ok - ${what}${detail === undefined ? '' : ': ' + JSON.stringify(detail)}`);
  }
}

const tag = randomBytes(6).toString('hex');
const email = `js-${tag}@example.test`;
const password = `Js-check-${tag}`;
const service = createClient(url, serviceKey, options);
const client = createClient(url, anonKey, options);

// Authentication
const signUp = await client.auth.signUp({ email, password, options: { data: { first_name: 'Jay' } } });
check(!signUp.error && signUp.data.session, 'sign-up answers a session', signUp.error);
const userId = signUp.data.user?.id;
await client.auth.signOut();
const signIn = await client.auth.signInWithPassword({ email, password });
check(!signIn.error && signIn.data.user?.id === userId, 'sign-in with the password', signIn.error);
const wrong = await createClient(url, anonKey, options).auth.signInWithPassword({ email, password: 'nope-nope' });
check(wrong.error && /invalid login credentials/i.test(wrong.error.message), 'a wrong password is refused', wrong.error);
const anonymous = await createClient(url, anonKey, options).auth.signInAnonymously();
check(anonymous.error?.status === 422 && anonymous.error?.code === 'anonymous_provider_disabled',
      'an anonymous sign-in is refused as with anonymous sign-ins off', anonymous.error);
const updated = await client.auth.updateUser({ data: { pending_referral_code: null, bio: 'js' } });
check(!updated.error && updated.data.user.user_metadata.bio === 'js', 'user metadata update', updated.error);

// Selects with filters and embedded relations
const own = await client.from('users_auth').select('id, first_name, member_id').eq('id', userId).single();
check(!own.error && own.data.first_name === 'Jay', 'own account row', own.error ?? own.data);

const platform = `js-${tag}`;
const versions = [1, 2, 3].map((n) => ({ platform: `${platform}-${n}`, latest_version: `1.${n}`, build_number: n }));
const inserted = await service.from('app_versions').insert(versions).select('platform');
check(!inserted.error && inserted.data.length === 3, 'insert of several rows', inserted.error);
const filtered = await client
  .from('app_versions')
  .select('platform, build_number')
  .like('platform', `${platform}-%`)
  .gte('build_number', 2)
  .order('build_number', { ascending: false });
check(
  !filtered.error && filtered.data.map((r) => r.build_number).join() === '3,2',
  'filters and order',
  filtered.error ?? filtered.data,
);
const counted = await client.from('app_versions').select('*', { count: 'exact', head: true }).like('platform', `${platform}-%`);
check(!counted.error && counted.count === 3, 'exact count without rows', counted.error ?? counted.count);
const ranged = await client.from('app_versions').select('platform').like('platform', `${platform}-%`).order('platform').range(1, 2);
check(!ranged.error && ranged.data.length === 2 && ranged.data[0].platform.endsWith('-2'), 'range', ranged.error ?? ranged.data);
const inList = await client.from('app_versions').select('platform').in('platform', [`${platform}-1`, `${platform}-3`]);
check(!inList.error && inList.data.length === 2, 'in filter', inList.error ?? inList.data);
const either = await client.from('app_versions').select('platform').like('platform', `${platform}-%`).or('build_number.eq.1,build_number.eq.3');
check(!either.error && either.data.length === 2, 'or filter', either.error ?? either.data);
const nothing = await client.from('app_versions').select('platform').eq('platform', `${platform}-none`).maybeSingle();
check(!nothing.error && nothing.data === null, 'maybeSingle of no row', nothing.error);

const code = `JS${tag.toUpperCase()}`;
const codeRow = await service.from('referral_codes').insert({ code, user_id: userId });
check(!codeRow.error, 'a referral code for the user', codeRow.error);
const embedded = await client
  .from('referral_codes')
  .select('code, owner:users_auth!referral_codes_user_id_fkey(email, member_id)')
  .eq('code', code)
  .single();
check(!embedded.error && embedded.data.owner?.email === email, 'embedded relation named by its foreign key', embedded.error ?? embedded.data);

// Upsert
const upserted = await client
  .from('user_profiles')
  .upsert({ user_id: userId, nickname: 'jay', visibility: true }, { onConflict: 'user_id' })
  .select()
  .single();
check(!upserted.error && upserted.data.nickname === 'jay', 'upsert', upserted.error);
const again = await client.from('user_profiles').upsert({ user_id: userId, nickname: 'jay2' }, { onConflict: 'user_id' });
check(!again.error, 'upsert of an existing row', again.error);
const twice = await client.from('user_profiles').insert({ user_id: userId, nickname: 'jay3' });
check(twice.status === 409 && twice.error?.code === '23505' && twice.error?.details === `Key (user_id)=(${userId}) already exists.`,
      'a duplicate key is named in the details', twice.error);
const profile = await client.from('users_auth').select('id, user_profiles(nickname)').eq('id', userId).single();
check(!profile.error && profile.data.user_profiles?.nickname === 'jay2', 'one-to-one embed', profile.error ?? profile.data);

// Procedures
const total = await client.rpc('get_online_count');
check(!total.error && Number.isInteger(total.data) && total.data >= 0, 'procedure answering a number', total.error ?? total.data);
const streak = await client.rpc('update_user_streak', { p_user_id: userId });
check(!streak.error && streak.data.current_streak === 1, 'procedure answering an object', streak.error ?? streak.data);
const top = await client.rpc('get_top_streak_users', { limit_count: 100 });
check(!top.error && Array.isArray(top.data) && top.data.some((r) => r.user_id === userId), 'procedure answering rows', top.error);
const refused = await client.rpc('update_user_streak', { p_user_id: '00000000-0000-4000-8000-000000000000' });
check(refused.error && refused.error.code === '42501', 'a procedure refuses another user', refused.error);

// Storage and server functions
{
  const bucket = `js-${tag}`;
  const created = await service.storage.createBucket(bucket, { public: true, fileSizeLimit: 1024 * 1024 });
  check(!created.error, 'a public bucket made with the service key', created.error);
  const bytes = new TextEncoder().encode(`hello ${tag}`);
  const path = `${userId}/note-${tag}.txt`;
  const up = await client.storage.from(bucket).upload(path, bytes, { contentType: 'text/plain' });
  check(!up.error, 'upload into a public bucket', up.error);
  const { data: pub } = client.storage.from(bucket).getPublicUrl(path);
  const fetched = await fetch(pub.publicUrl);
  check(fetched.status === 200 && (await fetched.text()) === `hello ${tag}`, 'public read of the same bytes', fetched.status);
  const down = await client.storage.from(bucket).download(path);
  check(!down.error && (await down.data.text()) === `hello ${tag}`, 'download', down.error);
  const fn = await client.functions.invoke('echo', { body: { hello: 'world' } });
  check(!fn.error && fn.data?.body?.hello === 'world' && fn.data?.claims?.sub === userId, 'server function with the session', fn.error ?? fn.data);
}

await client.auth.signOut();
console.log(failures === 0 ? 'all checks passed' : `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
