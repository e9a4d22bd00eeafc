// The official JS client against the gateway's realtime socket: a signed-in user subscribes to a
// change feed of the realtime tests' table and receives another user's insert.
// Reads SUPABASE_URL and SUPABASE_ANON_KEY from the environment.
import { createClient } from '@supabase/supabase-js';
import { randomBytes } from 'node:crypto';
// Node 20 has no WebSocket of its own.
import ws from 'ws';

const url = process.env.SUPABASE_URL;
const anonKey = process.env.SUPABASE_ANON_KEY;
const options = {
  auth: { persistSession: false, autoRefreshToken: false },
  realtime: { transport: ws, vsn: '1.0.0' },
};

let failures = 0;
function check(condition, what, detail) {
  console.log(`${condition ? 'ok' : 'not ok'} - ${what}${condition || detail === undefined ? '' : ': ' + JSON.stringify(detail)}`);
  if (!condition) failures += 1;
}

async function signedIn(tag) {
  const client = createClient(url, anonKey, options);
  const { data, error } = await client.auth.signUp({ email: `rt-${tag}@example.test`, password: `Rt-check-${tag}` });
  if (error || !data.session) throw new Error(`sign-up failed: ${error?.message}`);
  return client;
}

const tag = randomBytes(6).toString('hex');
const reader = await signedIn(`${tag}-r`);
const writer = await signedIn(`${tag}-w`);
const room = `js-${tag}`;

const heard = new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('no change within 15 s')), 15000);
  reader
    .channel(`room-${tag}`)
    .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'rt_messages', filter: `room_id=eq.${room}` },
        (payload) => { clearTimeout(timer); resolve(payload); })
    .subscribe(async (status, err) => {
      if (status === 'SUBSCRIBED') {
        const { error } = await writer.from('rt_messages').insert({ room_id: room, body: 'from js' });
        if (error) reject(new Error(`insert failed: ${error.message}`));
      } else if (status !== 'CLOSED') {
        clearTimeout(timer);
        reject(new Error(`${status} ${err?.message ?? ''}`));
      }
    });
});

try {
  const payload = await heard;
  check(payload.eventType === 'INSERT', 'the change is an insert', payload.eventType);
  check(payload.new?.room_id === room && payload.new?.body === 'from js', 'the new row is whole', payload.new);
  check(payload.table === 'rt_messages' && payload.schema === 'public', 'schema and table are named', payload);
} catch (e) {
  check(false, 'the subscription receives the insert', e.message);
}
await reader.removeAllChannels();
console.log(failures === 0 ? 'all realtime checks passed' : `${failures} realtime check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
