// Runs each server function of the hosted bundle under Deno against the local back end's REST
// interface and checks that it answers a table of requests exactly as the gateway's
// /functions/v1/NAME does: the same status and the same JSON body.
//
//   deno run --allow-net=127.0.0.1 --allow-env --allow-read --allow-run shim_check.ts FUNCTIONS_DIR
// with SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY of the local back end in the environment.

const functionsDir = Deno.args[0];
const url = Deno.env.get("SUPABASE_URL")!;
const anonKey = Deno.env.get("SUPABASE_ANON_KEY")!;
const serviceKey = Deno.env.get("SUPABASE_SERVICE_ROLE_KEY")!;
if (!functionsDir || !url || !anonKey || !serviceKey) {
  console.error("usage: shim_check.ts FUNCTIONS_DIR (with SUPABASE_URL and the two keys set)");
  Deno.exit(2);
}

interface Shim {
  port: number;
  process: Deno.ChildProcess;
}

async function startShim(name: string): Promise<Shim> {
  const process = new Deno.Command(Deno.execPath(), {
    args: ["run", "--quiet", "--allow-net=127.0.0.1", "--allow-env", `${functionsDir}/${name}/index.ts`],
    env: { SUPABASE_URL: url, SUPABASE_ANON_KEY: anonKey, SUPABASE_SERVICE_ROLE_KEY: serviceKey, SHIM_PORT: "0" },
    stdout: "piped",
    stderr: "inherit",
  }).spawn();
  const reader = process.stdout.pipeThrough(new TextDecoderStream()).getReader();
  let seen = "";
  while (!/listening on (\d+)/.test(seen)) {
    const { done, value } = await reader.read();
    if (done) throw new Error(`the function ${name} ended before it listened`);
    seen += value;
  }
  reader.releaseLock();
  return { port: Number(/listening on (\d+)/.exec(seen)![1]), process };
}

interface Account {
  id: string;
  token: string;
}

async function signUp(): Promise<Account> {
  const email = `shim-${crypto.randomUUID()}@check.orvanta.test`;
  const response = await fetch(`${url}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: JSON.stringify({ email, password: "Shim-check-password-1!" }),
  });
  const body = await response.json();
  if (!response.ok || typeof body.access_token !== "string") {
    throw new Error(`sign-up answered ${response.status}: ${JSON.stringify(body)}`);
  }
  return { id: body.user.id, token: body.access_token };
}

async function makeAdministrator(id: string): Promise<void> {
  const response = await fetch(`${url}/rest/v1/users_auth?id=eq.${id}`, {
    method: "PATCH",
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}`, "content-type": "application/json" },
    body: JSON.stringify({ is_admin: true }),
  });
  if (!response.ok) throw new Error(`making an administrator answered ${response.status}: ${await response.text()}`);
}

interface Case {
  what: string;
  name: string;
  method?: string;
  headers: Record<string, string>;
  body?: string;
  // What of the answer must agree, where the rest may change between the two calls (other tests write
  // accounts meanwhile).
  project?: (body: unknown) => unknown;
  status: number; // what the gateway answers: the table checks itself against it
}

interface Answer {
  status: number;
  body: unknown;
}

// Key order is not part of an answer: the gateway writes keys sorted, the database in its own order.
function canonical(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(canonical);
  if (value && typeof value === "object") {
    return Object.fromEntries(
      Object.keys(value as Record<string, unknown>).sort().map((k) => [k, canonical((value as Record<string, unknown>)[k])]),
    );
  }
  return value;
}

async function ask(address: string, c: Case): Promise<Answer> {
  const response = await fetch(address, {
    method: c.method ?? "POST",
    headers: { "content-type": "application/json", ...c.headers },
    body: c.body,
  });
  const text = await response.text();
  let body: unknown = text;
  if (text !== "") {
    try {
      body = JSON.parse(text);
    } catch {
      // kept as text: a difference shows in the comparison
    }
  }
  return { status: response.status, body: canonical(body) };
}

const account = await signUp();
const member = { apikey: anonKey, authorization: `Bearer ${account.token}` };
const administrator = await signUp();
await makeAdministrator(administrator.id);
const admin = { apikey: anonKey, authorization: `Bearer ${administrator.token}` };
const token = account.token;
const guest = { apikey: anonKey };
const cases: Case[] = [
  { what: "a member's call", name: "echo", headers: member, body: '{"n": 1, "text": "zażółć"}', status: 200 },
  { what: "a guest's call", name: "echo", headers: guest, body: '{"n": 2}', status: 200 },
  { what: "a call with an empty body", name: "echo", headers: member, body: "", status: 200 },
  { what: "a member refused by the function", name: "admin-list-users", headers: member, body: "{}", status: 403 },
  { what: "a guest refused", name: "admin-list-users", headers: guest, body: "{}", status: 403 },
  {
    what: "an administrator's call",
    name: "admin-list-users",
    headers: admin,
    body: "{}",
    status: 200,
    project: (body) => {
      const b = body as { ok?: boolean; users?: { id: string }[] };
      return { ok: b.ok, listsTheCaller: (b.users ?? []).some((u) => u.id === administrator.id) };
    },
  },
  { what: "a guest refused", name: "register_device_sign_in", headers: guest, body: "{}", status: 401 },
  {
    what: "a member's device registered",
    name: "register_device_sign_in",
    headers: member,
    body: "{}",
    status: 200,
    project: (body) => {
      const b = body as { device_token?: unknown; member_id?: unknown };
      return { token: typeof b.device_token === "string" && /^[0-9a-f]{64}$/.test(b.device_token), member: b.member_id };
    },
  },
  { what: "a call without a member id", name: "sync_member", headers: guest, body: "{}", status: 400 },
  { what: "a body that is not JSON", name: "echo", headers: member, body: '{"n": ', status: 400 },
  { what: "a method the endpoint refuses", name: "echo", method: "PUT", headers: member, body: "{}", status: 405 },
  { what: "no credentials", name: "echo", headers: {}, body: "{}", status: 401 },
  { what: "a bearer token without the public key", name: "echo", headers: { authorization: `Bearer ${token}` }, body: "{}", status: 200 },
  { what: "a forged token", name: "echo", headers: { apikey: anonKey, authorization: "Bearer not.a.token" }, body: "{}", status: 401 },
  { what: "a bad body with a forged token", name: "echo", headers: { authorization: "Bearer not.a.token" }, body: "{", status: 401 },
];

const names = [...new Set(cases.map((c) => c.name))];
const shims = new Map<string, Shim>();
let failures = 0;
try {
  for (const name of names) shims.set(name, await startShim(name));
  for (const c of cases) {
    const gateway = await ask(`${url}/functions/v1/${c.name}`, c);
    const shim = await ask(`http://127.0.0.1:${shims.get(c.name)!.port}/`, c);
    const view = c.project ?? ((body: unknown) => body);
    const same = gateway.status === c.status && shim.status === c.status &&
      JSON.stringify(view(gateway.body)) === JSON.stringify(view(shim.body));
    console.log(`${same ? "ok  " : "FAIL"} ${c.name}: ${c.what} -> ${gateway.status}`);
    if (!same) {
      failures++;
      console.log(`     gateway: ${gateway.status} ${JSON.stringify(gateway.body)}`);
      console.log(`     shim:    ${shim.status} ${JSON.stringify(shim.body)}`);
    }
  }
  // Only the service role may say whose request it is: a member naming someone else is refused.
  const forged = await fetch(`${url}/rest/v1/rpc/call_server_function`, {
    method: "POST",
    headers: { ...member, "content-type": "application/json" },
    body: JSON.stringify({ p_name: "echo", p_claims: { role: "authenticated", sub: crypto.randomUUID() } }),
  });
  const forgedBody = await forged.json();
  const refused = forged.status === 403 && forgedBody.code === "PT403";
  console.log(`${refused ? "ok  " : "FAIL"} call_server_function: a member naming another caller -> ${forged.status}`);
  if (!refused) failures++;
} finally {
  for (const shim of shims.values()) {
    shim.process.kill();
    await shim.process.status;
  }
}
if (failures > 0) {
  console.log(`${failures} of ${cases.length} answers differ`);
  Deno.exit(1);
}
console.log(`all ${cases.length} answers agree`);
