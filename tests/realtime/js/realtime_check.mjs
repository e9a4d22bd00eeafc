// The official JS client against the gateway's realtime socket, on its own defaults (its current
// protocol version among them): a signed-in user subscribes to filtered change feeds of its own
// copy of the realtime tests' table and receives another user's insert, update and delete (its key
// alone), and the two meet on one channel for a broadcast and a presence sync. A delete reaches
// every delete listener of its table whatever the filter, so the check has a table no other test
// writes to, and it still takes only the changes of its own row.
// Reads SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY from the environment.
import { createClient } from '@supabase/supabase-js';
import { randomBytes } from 'node:crypto';
import crypto from 'node:crypto';
// Node 20 has no WebSocket of its own.
import ws from 'ws';

const url = process.env.SUPABASE_URL;
const anonKey = process.env.SUPABASE_ANON_KEY;
const serviceKey = process.env.SUPABASE_SERVICE_ROLE_KEY;
const options = {
  auth: { persistSession: false, autoRefreshToken: false },
  realtime: { transport: ws },
};

let failures = 0;
function check(condition, what, detail) {
  console.log(`${condition ? 'ok' : 'not ok'} - ${what}${condition || detail === undefined ? '' : ': ' + JSON.stringify(detail)}`);
  if (!condition) failures += 1;
}

function within(ms, what, start) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms / 1000} s`)), ms);
    start((value) => { clearTimeout(timer); resolve(value); }, (error) => { clearTimeout(timer); reject(error); });
  });
}

function subscribed(channel) {
  return within(15000, 'subscribe', (resolve, reject) => channel.subscribe((status, err) => {
    if (status === 'SUBSCRIBED') resolve();
    else if (status !== 'CLOSED') reject(new Error(`${status} ${err?.message ?? ''}`));
  }));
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

// The tables arrive through a schema change after the gateway started: wait until it knows ours.
async function known(client, table) {
  for (let tries = 0; tries < 150; tries += 1) {
    const { error } = await client.from(table).select('id').limit(1);
    if (!error) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${table} never appeared: did realtime_schema_setup run?`);
}

try {
  // The changes heard, and waiters for the first one of a type that a test takes for its own.
  const table = 'rt_messages_js';
  await known(writer, table);
  const heard = [];
  const waiting = [];
  const hear = (payload) => {
    heard.push(payload);
    for (const w of waiting.splice(0)) {
      const found = heard.find((p) => p.eventType === w.type && w.mine(p));
      if (found) w.resolve(found); else waiting.push(w);
    }
  };
  const change = (type, mine, what) => within(15000, what, (resolve) => {
    const found = heard.find((p) => p.eventType === type && mine(p));
    if (found) resolve(found); else waiting.push({ type, mine, resolve });
  });
  const filter = `room_id=eq.${room}`;
  const feed = reader.channel(`room-${tag}`);
  for (const event of ['INSERT', 'UPDATE', 'DELETE'])
    feed.on('postgres_changes', { event, schema: 'public', table, filter }, hear);
  await subscribed(feed);
  const { data: row, error } = await writer.from(table).insert({ room_id: room, body: 'from js' }).select().single();
  if (error) throw new Error(`insert failed: ${error.message}`);
  const mine = (p) => (p.new?.id ?? p.old?.id) === row.id;
  const payload = await change('INSERT', mine, 'the insert');
  check(payload.eventType === 'INSERT', 'the change is an insert', payload.eventType);
  check(payload.new?.room_id === room && payload.new?.body === 'from js', 'the new row is whole', payload.new);
  check(payload.table === table && payload.schema === 'public', 'schema and table are named', payload);

  const updated = await writer.from(table).update({ body: 'edited' }).eq('id', row.id);
  if (updated.error) throw new Error(`update failed: ${updated.error.message}`);
  const update = await change('UPDATE', mine, 'the update');
  check(update.new?.id === row.id && update.new?.body === 'edited', 'a filtered update arrives with its new row', update.new);

  const removed = await writer.from(table).delete().eq('id', row.id);
  if (removed.error) throw new Error(`delete failed: ${removed.error.message}`);
  const gone = await change('DELETE', mine, 'the delete');
  check(JSON.stringify(gone.old) === JSON.stringify({ id: row.id }), 'a delete carries the key alone', gone.old);
} catch (e) {
  check(false, 'the filtered subscription receives the insert, update and delete', e.message);
}

try {
  const lobby = `lobby-${tag}`;
  let waved, synced;
  const wave = new Promise((resolve) => { waved = resolve; });
  const sync = new Promise((resolve) => { synced = resolve; });
  const listening = reader.channel(lobby, { config: { presence: { key: 'reader' } } })
    .on('broadcast', { event: 'wave' }, (message) => waved(message))
    .on('presence', { event: 'sync' }, () => {
      const state = listening.presenceState();
      if (state.writer) synced(state);
    });
  const talking = writer.channel(lobby, { config: { presence: { key: 'writer' } } });
  await subscribed(listening);
  await subscribed(talking);
  const tracked = await talking.track({ status: 'online' });
  check(tracked === 'ok', 'presence is tracked', tracked);
  const state = await within(15000, 'the presence sync', (resolve, reject) => sync.then(resolve, reject));
  check(state.writer?.[0]?.status === 'online', 'the sync shows the other member', state);
  const sent = await talking.send({ type: 'broadcast', event: 'wave', payload: { n: 1, text: 'zażółć' } });
  check(sent === 'ok', 'the broadcast is sent', sent);
  const message = await within(15000, 'the broadcast', (resolve, reject) => wave.then(resolve, reject));
  check(message.event === 'wave' && message.payload?.n === 1 && message.payload?.text === 'zażółć',
        'the broadcast arrives as it was sent', message);
} catch (e) {
  check(false, 'broadcast and presence pass between the two', e.message);
}

// The sandbox's quotes as the official client follows them: the relay (here the service role, under a
// lease of this check's own) writes the quote table; a member's feed gets the change and a guest
// cannot read the table.
try {
  const service = createClient(url, serviceKey, options);
  const holder = crypto.randomUUID();
  const symbol = 'OANDA:EUR_USD';
  const price = 1 + Number.parseInt(randomBytes(2).toString('hex'), 16) / 1e6;
  let quoted;
  const quote = new Promise((resolve) => { quoted = resolve; });
  const quotes = reader.channel(`quotes-${tag}`)
    .on('postgres_changes', { event: '*', schema: 'public', table: 'market_quotes' }, (payload) => {
      if (payload.new?.symbol === symbol && payload.new?.price === price) quoted(payload);
    });
  await subscribed(quotes);
  const claim = await service.rpc('market_quote_relay_claim', { p_holder: holder, p_seconds: 30 });
  check(claim.data === true, 'the relay takes the lease', claim.error ?? claim.data);
  const put = await service.rpc('market_quotes_put',
    { p_holder: holder, p_quotes: [{ s: symbol, p: price, t: Date.now() }] });
  check(put.data === 1, 'the relay writes the quote', put.error ?? put.data);
  const change = await within(15000, 'the quote', (resolve, reject) => quote.then(resolve, reject));
  check(typeof change.new.traded_at_ms === 'number', 'the member gets the quote with its trade time', change.new);
  const guest = createClient(url, anonKey, options);
  const read = await guest.from('market_quotes').select('symbol');
  check(read.error !== null || read.data.length === 0, 'a guest reads no quotes', read.data);
  await service.rpc('market_quote_relay_release', { p_holder: holder });
} catch (e) {
  check(false, 'a member follows the quote table', e.message);
}

await reader.removeAllChannels();
await writer.removeAllChannels();
console.log(failures === 0 ? 'all realtime checks passed' : `${failures} realtime check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
