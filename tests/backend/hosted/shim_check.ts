// Runs each server function of the hosted bundle under Deno against the local back end's REST
// interface and checks that it answers a table of requests exactly as the gateway's
// /functions/v1/NAME does: the same status and the same JSON body.
//
// A call that changes the caller's account is made by a different member on each side, and what it
// leaves behind is compared too. The functions that forward to outside services are compared with a
// gateway of their own on the same database, both pointed to loopback stand-ins of those services written
// from the services' documentation. The password reset is followed step by step.
// Where the local back end does in SQL what only the function does on the hosted service (signing an
// account out), the function is also run here with its calls recorded.
//
//   deno run --allow-net=127.0.0.1 --allow-env --allow-read --allow-write=WORK --allow-run shim_check.ts FUNCTIONS_DIR WORK
// with SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY of the local back end, its BACKEND_DIR
// and the gateway program (ORVANTA_GATEWAY) in the environment.

const functionsDir = Deno.args[0];
const workDir = Deno.args[1];
const url = Deno.env.get("SUPABASE_URL")!;
const anonKey = Deno.env.get("SUPABASE_ANON_KEY")!;
const serviceKey = Deno.env.get("SUPABASE_SERVICE_ROLE_KEY")!;
const backendDir = Deno.env.get("BACKEND_DIR")!;
const gatewayProgram = Deno.env.get("ORVANTA_GATEWAY")!;
if (!functionsDir || !workDir || !url || !anonKey || !serviceKey || !backendDir || !gatewayProgram) {
  console.error("usage: shim_check.ts FUNCTIONS_DIR WORK (with SUPABASE_URL, the two keys, BACKEND_DIR and ORVANTA_GATEWAY set)");
  Deno.exit(2);
}

// --- the outside services ------------------------------------------------------------------------
interface Seen {
  target: string;
  authorization: string | null;
}
let seen: Seen[] = [];
const FORWARD_MAX_ANSWER_BYTES = 64 * 1024;
const vendorToken = `vendor-${crypto.randomUUID()}`;
// Course collections the app reads (only those are forwarded), and one it does not.
const itemsOf = "674fa6b6ccef521be5d4358c";
const notFound = "674fa742d37305da4f6fc4e8";
const notJson = "674fa6a7b7c9afedbcf62e63";
const waitPlease = "674fa6cdcaf79fd32f07bf81";
const noItems = "674f8c588d7586e9b648321c";
const tooLarge = "674fa760b7c9afedbcf6cf74";
const tooLate = "669954ee0fd4c343469b7344";
const notTheApps = "0123456789abcdef01234567";
function vendorAnswer(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), {
    status,
    headers: { "content-type": typeof body === "string" ? "text/html" : "application/json", ...headers },
  });
}
function vendor(request: Request): Response | Promise<Response> {
  const u = new URL(request.url);
  const q = u.searchParams;
  seen.push({ target: u.pathname + u.search, authorization: request.headers.get("authorization") });
  // The CMS's Data API v2: GET /v2/collections/{collection_id}/items with a bearer token.
  let m = /^\/cms\/v2\/collections\/([0-9a-f]{24})\/items$/.exec(u.pathname);
  if (m) {
    if (request.headers.get("authorization") !== `Bearer ${vendorToken}`) {
      return vendorAnswer(401, { message: "Request not authorized", code: "not_authorized" });
    }
    if (m[1] === notFound) return vendorAnswer(404, { message: "Requested resource not found", code: "resource_not_found" });
    if (m[1] === notJson) return vendorAnswer(200, "<html>maintenance</html>");
    if (m[1] === waitPlease) return vendorAnswer(429, { message: "Too many requests", code: "too_many_requests" }, { "retry-after": "7" });
    if (m[1] === noItems) return vendorAnswer(200, { pagination: { limit: 100, offset: 0, total: 0 } });
    if (m[1] === tooLarge) return vendorAnswer(200, { items: [{ id: "x".repeat(FORWARD_MAX_ANSWER_BYTES) }] });
    // Says nothing until the asker gives up.
    if (m[1] === tooLate) {
      return new Promise((resolve) => request.signal.addEventListener("abort", () => resolve(vendorAnswer(500, {}))));
    }
    return vendorAnswer(200, {
      items: [1, 2].map((n) => ({
        id: `65f0c0ffee00000000000${n}00`,
        cmsLocaleId: null,
        isArchived: false,
        isDraft: false,
        fieldData: { name: `Odcinek ${n}`, slug: `odcinek-${n}`, "numer-odcinka": n, "kod-video-2": `v${n}` },
      })),
      pagination: { limit: 100, offset: 0, total: 2 },
    });
  }
  // The quotes service: GET /api/v1/quote?symbol=&token=.
  if (u.pathname === "/quotes/api/v1/quote") {
    if (q.get("token") !== vendorToken) return vendorAnswer(401, { error: "Invalid API key" });
    if (q.get("symbol") === "DOWN") return vendorAnswer(500, "<html>Internal Server Error</html>");
    return vendorAnswer(200, { c: 1.0842, d: 0.0012, dp: 0.1108, h: 1.085, l: 1.082, o: 1.083, pc: 1.083, t: 1765929600 });
  }
  // The exchange: GET /api/v3/klines?symbol=&interval=&limit=, no key.
  if (u.pathname === "/exchange/api/v3/klines") {
    return vendorAnswer(200, Array.from({ length: Number(q.get("limit") ?? "2") }, (_, i) => [
      1765929600000 + i * 3600000, "100.0", "101.5", "99.5", "101.0", "12.5", 1765933199999 + i * 3600000,
      "1262.5", 42, "6.1", "616.1", "0",
    ]));
  }
  // The market-data provider: GET /v2/aggs/ticker/{ticker}/range/{multiplier}/{timespan}/{from}/{to}?apiKey=.
  m = /^\/provider\/v2\/aggs\/ticker\/([^/]+)\/range\//.exec(u.pathname);
  if (m) {
    if (q.get("apiKey") !== vendorToken || m[1] === "C:REFUSED") {
      return vendorAnswer(401, { status: "ERROR", request_id: "r1", error: "Unknown API Key" });
    }
    return vendorAnswer(200, {
      ticker: m[1], queryCount: 1, resultsCount: 1, adjusted: true, status: "OK", request_id: "r2", count: 1,
      results: [{ v: 1200, vw: 1.0841, o: 1.083, c: 1.0842, h: 1.085, l: 1.082, t: 1765929600000, n: 310 }],
    });
  }
  return vendorAnswer(404, { message: "not found" });
}
const vendors = Deno.serve(
  { port: 0, hostname: "127.0.0.1", onListen: () => {} },
  (request) => vendor(request),
);
const vendorBase = `http://127.0.0.1:${vendors.addr.port}`;
const vendorSettings: Record<string, string> = {
  // a cap and a limit the answers above pass, for both the gateway and the functions
  FORWARD_MAX_ANSWER_BYTES: String(FORWARD_MAX_ANSWER_BYTES),
  FORWARD_TIMEOUT_MS: "5000",
  COURSE_CONTENT_BASE_URL: `${vendorBase}/cms`,
  WEBFLOW_API_TOKEN: vendorToken,
  SANDBOX_QUOTES_REST_URL: `${vendorBase}/quotes`,
  SANDBOX_QUOTES_TOKEN: vendorToken,
  SANDBOX_EXCHANGE_REST_URL: `${vendorBase}/exchange`,
  SANDBOX_PROVIDER_REST_URL: `${vendorBase}/provider`,
  SANDBOX_PROVIDER_API_KEY: vendorToken,
};

// A gateway of its own on the same database, with the outside services' settings.
async function startGateway(): Promise<{ address: string; process: Deno.ChildProcess }> {
  const folder = await Deno.makeTempDir({ dir: workDir, prefix: "gateway-" });
  const overrides: Record<string, string> = { GATEWAY_PORT: "0", ACCESS_LOG: "false", ...vendorSettings };
  const lines = (await Deno.readTextFile(`${backendDir}/backend.env`)).split("\n")
    .filter((line) => line && !(line.split("=")[0] in overrides));
  for (const [k, v] of Object.entries(overrides)) lines.push(`${k}=${v}`);
  await Deno.writeTextFile(`${folder}/backend.env`, lines.join("\n") + "\n", { mode: 0o600 });
  const process = new Deno.Command(gatewayProgram, {
    args: ["serve", "--env", `${folder}/backend.env`, "--port-file", `${folder}/port`],
    stdout: "null",
    stderr: "null",
  }).spawn();
  for (let i = 0; i < 400; i++) {
    const text = await Deno.readTextFile(`${folder}/port`).catch(() => "");
    const port = /^GATEWAY_PORT=(\d+)$/m.exec(text);
    if (port) return { address: `http://127.0.0.1:${port[1]}`, process };
    await new Promise((r) => setTimeout(r, 25));
  }
  process.kill();
  throw new Error("the gateway with the outside services' settings did not start");
}

interface Shim {
  port: number;
  process: Deno.ChildProcess;
}

async function startShim(name: string): Promise<Shim> {
  const process = new Deno.Command(Deno.execPath(), {
    args: ["run", "--quiet", "--allow-net=127.0.0.1", "--allow-env", `${functionsDir}/${name}/index.ts`],
    env: {
      SUPABASE_URL: url,
      SUPABASE_ANON_KEY: anonKey,
      SUPABASE_SERVICE_ROLE_KEY: serviceKey,
      SHIM_PORT: "0",
      // the function's secrets
      ...vendorSettings,
    },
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
  refresh: string;
}

const password = "Shim-check-password-1!";

// An account made by the admin interface (sign-ups from one address are rate-limited, and the other
// tests of the same back end make theirs so too), then signed in.
async function signUp(email = `shim-${crypto.randomUUID()}@check.orvanta.test`): Promise<Account> {
  const made = await fetch(`${url}/auth/v1/admin/users`, {
    method: "POST",
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}`, "content-type": "application/json" },
    body: JSON.stringify({ email, password, email_confirm: true }),
  });
  if (!made.ok) throw new Error(`making an account answered ${made.status}: ${await made.text()}`);
  await made.body?.cancel();
  const response = await fetch(`${url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: JSON.stringify({ email, password }),
  });
  const body = await response.json();
  if (!response.ok || typeof body.access_token !== "string") {
    throw new Error(`signing in answered ${response.status}: ${JSON.stringify(body)}`);
  }
  return { id: body.user.id, token: body.access_token, refresh: body.refresh_token };
}

async function setAccountRow(id: string, values: Record<string, unknown>): Promise<void> {
  const response = await fetch(`${url}/rest/v1/users_auth?id=eq.${id}`, {
    method: "PATCH",
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}`, "content-type": "application/json" },
    body: JSON.stringify(values),
  });
  if (!response.ok) throw new Error(`changing an account row answered ${response.status}: ${await response.text()}`);
}

async function makeAdministrator(id: string): Promise<void> {
  await setAccountRow(id, { is_admin: true });
}

interface Case {
  what: string;
  name: string;
  path?: string; // below the function's name, with the query
  // Asked of the gateway with the outside services' settings; the request each sent out must agree.
  outside?: boolean;
  method?: string;
  headers: Record<string, string>;
  body?: string;
  // What of the answer must agree, where the rest may change between the two calls (other tests write
  // accounts meanwhile).
  project?: (body: unknown) => unknown;
  status: number; // what the gateway answers: the table checks itself against it
  // Where the two calls must be a different caller's (a call that changes the caller's account).
  sides?: Record<Side, Record<string, string>>;
  bodies?: Record<Side, string>; // ... or about a different account
  // What must agree after the call, asked for each side.
  afterwards?: (side: Side, body: unknown) => Promise<unknown>;
}

type Side = "gateway" | "shim";

interface Answer {
  status: number;
  body: unknown;
  retryAfter: string | null;
  sent: Seen[];
  after?: unknown;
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

async function ask(address: string, c: Case, side: Side): Promise<Answer> {
  seen = [];
  const response = await fetch(address, {
    method: c.method ?? "POST",
    headers: { "content-type": "application/json", ...(c.sides?.[side] ?? c.headers) },
    body: c.bodies?.[side] ?? c.body,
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
  return { status: response.status, body: canonical(body), retryAfter: response.headers.get("retry-after"), sent: seen };
}

const account = await signUp();
const member = { apikey: anonKey, authorization: `Bearer ${account.token}` };
const administrator = await signUp();
await makeAdministrator(administrator.id);
const admin = { apikey: anonKey, authorization: `Bearer ${administrator.token}` };
const token = account.token;
const guest = { apikey: anonKey };
// An account whose member address differs from its sign-in address.
const signInAddress = `shim-${crypto.randomUUID()}@check.orvanta.test`;
const realAddress = `real-${crypto.randomUUID()}@check.orvanta.test`;
await setAccountRow((await signUp(signInAddress)).id, { email: realAddress });
const lookUp = (body: unknown) => JSON.stringify(body);
// Accounts that delete themselves, one for each side.
const leaving: Record<Side, Account> = { gateway: await signUp(), shim: await signUp() };
const leavingHeaders = (side: Side) => ({ apikey: anonKey, authorization: `Bearer ${leaving[side].token}` });
const leavers = { gateway: leavingHeaders("gateway"), shim: leavingHeaders("shim") };
async function refreshStatus(account: Account): Promise<number> {
  const response = await fetch(`${url}/auth/v1/token?grant_type=refresh_token`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: JSON.stringify({ refresh_token: account.refresh }),
  });
  await response.body?.cancel();
  return response.status;
}
// Members whose sign-in account is missing, one for each side.
async function missingAccount(): Promise<{ email: string; member: string }> {
  const tag = crypto.randomUUID().replaceAll("-", "");
  const entry = { member_id: `mem_shim${tag}`, email: `lost-${tag}@check.orvanta.test`, first_name: "Ola" };
  const response = await fetch(`${url}/rest/v1/member_directory`, {
    method: "POST",
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}`, "content-type": "application/json" },
    body: JSON.stringify(entry),
  });
  if (!response.ok) throw new Error(`adding a member answered ${response.status}: ${await response.text()}`);
  return { email: entry.email, member: entry.member_id };
}
const lost: Record<Side, { email: string; member: string }> = { gateway: await missingAccount(), shim: await missingAccount() };
const repairOf = (side: Side) => JSON.stringify({ email: lost[side].email.toUpperCase() });
async function accountRowOf(side: Side): Promise<unknown> {
  const response = await fetch(
    `${url}/rest/v1/users_auth?select=email,member_id,first_name&email=eq.${encodeURIComponent(lost[side].email)}`,
    { headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}` } },
  );
  const rows = await response.json() as { email: string; member_id: string; first_name: string }[];
  // the same shape on both sides: the member's own id and name on a row of the member's address
  return rows.map((r) => ({ linked: r.member_id === lost[side].member, name: r.first_name }));
}

// Deleted accounts an administrator restores, one for each side, and one whose new address is taken.
async function deletedAccount(): Promise<Account> {
  const account = await signUp();
  await setAccountRow(account.id, { status: "DELETED", deleted_at: new Date().toISOString() });
  return account;
}
const restored: Record<Side, Account> = { gateway: await deletedAccount(), shim: await deletedAccount() };
const restoredAddress = { gateway: `back-${crypto.randomUUID()}@check.orvanta.test`, shim: `back-${crypto.randomUUID()}@check.orvanta.test` };
const restoreOf = (side: Side) =>
  JSON.stringify({ user_auth_id: restored[side].id, new_email: restoredAddress[side].toUpperCase(), new_password: "Restored-pass-1!" });
const stillDeleted = await deletedAccount();
async function signInStatus(side: Side): Promise<unknown> {
  const response = await fetch(`${url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: JSON.stringify({ email: restoredAddress[side], password: "Restored-pass-1!" }),
  });
  await response.body?.cancel();
  const row = await fetch(`${url}/rest/v1/users_auth?select=status,deleted_at,email&id=eq.${restored[side].id}`, {
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}` },
  }).then((r) => r.json()) as { status: string; deleted_at: string | null; email: string }[];
  return { signIn: response.status, row: row.map((r) => ({ ...r, email: r.email === restoredAddress[side] })) };
}

// A device token of the member's for each side, and what a device sign-in's answer is worth.
async function deviceToken(): Promise<{ device_token: string; member_id: string }> {
  const response = await fetch(`${url}/functions/v1/register_device_sign_in`, {
    method: "POST",
    headers: { ...member, "content-type": "application/json" },
    body: "{}",
  });
  return await response.json();
}
const devices: Record<Side, { device_token: string; member_id: string }> = {
  gateway: await deviceToken(),
  shim: await deviceToken(),
};
const deviceSignIn = (side: Side) => JSON.stringify(devices[side]);
async function deviceSignInWorth(side: Side, body: unknown): Promise<unknown> {
  const b = body as { refresh_token?: string; device_token?: string };
  const refreshed = await fetch(`${url}/auth/v1/token?grant_type=refresh_token`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: JSON.stringify({ refresh_token: b.refresh_token }),
  });
  const session = await refreshed.json() as { user?: { id?: string } };
  const reuse = await fetch(`${url}/functions/v1/get_user_token`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: deviceSignIn(side),
  });
  await reuse.body?.cancel();
  return { refreshed: refreshed.status, theMember: session.user?.id === account.id, oldTokenAgain: reuse.status };
}

// Members who upload avatars, one for each side, and what an upload leaves behind.
const uploaders: Record<Side, Account> = { gateway: await signUp(), shim: await signUp() };
const uploader = (side: Side) => ({ apikey: anonKey, authorization: `Bearer ${uploaders[side].token}` });
const uploading = { gateway: uploader("gateway"), shim: uploader("shim") };
// A PNG's signature and header, n x n pixels (the server reads the size from the header).
const image = (n: number) =>
  new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 0, n, 0, 0, 0, n, 8, 2, 0, 0, 0, 0, 0, 0, 0]);
const base64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
async function avatarLeft(side: Side, body: unknown, sent: Uint8Array): Promise<unknown> {
  const address = (body as { avatarUrl?: string }).avatarUrl ?? "";
  const served = await fetch(address);
  const bytes = new Uint8Array(await served.arrayBuffer());
  const listed = await fetch(`${url}/storage/v1/object/list/avatars`, {
    method: "POST",
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}`, "content-type": "application/json" },
    body: JSON.stringify({ prefix: `${uploaders[side].id}/` }),
  }).then((r) => r.json()) as unknown[];
  const row = await fetch(`${url}/rest/v1/users_auth?select=avatar_url&id=eq.${uploaders[side].id}`, {
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}` },
  }).then((r) => r.json()) as { avatar_url: string }[];
  return {
    named: new RegExp(`^${url}/storage/v1/object/public/avatars/${uploaders[side].id}/avatar-[0-9a-f]{16}\\.png$`).test(address),
    served: served.status,
    theBytes: bytes.length === sent.length && bytes.every((b, i) => b === sent[i]),
    avatars: listed.length,
    onTheRow: row[0]?.avatar_url === address,
  };
}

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
  {
    what: "the sign-in address for the right password",
    name: "get_auth_email_by_real_email",
    headers: guest,
    body: lookUp({ email: realAddress, password }),
    status: 200,
    project: (body) => ({ body, told: (body as { auth_email?: string }).auth_email === signInAddress }),
  },
  {
    what: "a wrong password answers as an unknown address",
    name: "get_auth_email_by_real_email",
    headers: member,
    body: lookUp({ email: realAddress.toUpperCase(), password: password + "x" }),
    status: 200,
  },
  {
    what: "an address with no other sign-in address",
    name: "get_auth_email_by_real_email",
    headers: guest,
    body: lookUp({ email: signInAddress, password }),
    status: 200,
  },
  { what: "a bad address", name: "get_auth_email_by_real_email", headers: guest, body: lookUp({ email: "x@", password }), status: 400 },
  {
    what: "no password",
    name: "get_auth_email_by_real_email",
    headers: guest,
    body: lookUp({ email: realAddress, password: 7 }),
    status: 400,
  },
  {
    what: "a forged token",
    name: "get_auth_email_by_real_email",
    headers: { apikey: anonKey, authorization: "Bearer not.a.token" },
    body: lookUp({ email: realAddress, password }),
    status: 401,
  },
  { what: "a body that is not JSON", name: "get_auth_email_by_real_email", headers: guest, body: "{", status: 400 },
  { what: "no credentials", name: "get_auth_email_by_real_email", headers: {}, body: "{}", status: 401 },
  {
    what: "a member deletes their account and its sessions end",
    name: "account-delete",
    headers: {},
    sides: leavers,
    body: "{}",
    status: 200,
    afterwards: (side) => refreshStatus(leaving[side]),
  },
  { what: "an account already deleted", name: "account-delete", headers: {}, sides: leavers, body: "{}", status: 409 },
  { what: "a guest refused", name: "account-delete", headers: guest, body: "{}", status: 401 },
  { what: "a forged token", name: "account-delete", headers: { apikey: anonKey, authorization: "Bearer x.y.z" }, body: "{}", status: 401 },
  {
    what: "a member's missing account made and linked",
    name: "auto-fix-auth-sync",
    headers: guest,
    bodies: { gateway: repairOf("gateway"), shim: repairOf("shim") },
    status: 200,
    afterwards: accountRowOf,
  },
  {
    what: "nothing to repair once the account is there",
    name: "auto-fix-auth-sync",
    headers: guest,
    bodies: { gateway: repairOf("gateway"), shim: repairOf("shim") },
    status: 404,
  },
  { what: "a bad address", name: "auto-fix-auth-sync", headers: guest, body: '{"email": "nobody"}', status: 400 },
  { what: "a body that is not JSON", name: "auto-fix-auth-sync", headers: member, body: "[", status: 400 },
  { what: "a forged token", name: "auto-fix-auth-sync", headers: { authorization: "Bearer x.y.z" }, body: "{}", status: 401 },
  {
    what: "an administrator restores a deleted account under a new address",
    name: "account-restore",
    headers: admin,
    bodies: { gateway: restoreOf("gateway"), shim: restoreOf("shim") },
    status: 200,
    afterwards: signInStatus,
  },
  {
    what: "an account that is not deleted",
    name: "account-restore",
    headers: admin,
    bodies: { gateway: restoreOf("gateway"), shim: restoreOf("shim") },
    status: 409,
  },
  {
    what: "a new address another account signs in with",
    name: "account-restore",
    headers: admin,
    body: JSON.stringify({ user_auth_id: stillDeleted.id, new_email: signInAddress, new_password: "Restored-pass-1!" }),
    status: 409,
  },
  { what: "a member refused", name: "account-restore", headers: member, body: restoreOf("gateway"), status: 403 },
  { what: "a guest refused", name: "account-restore", headers: guest, body: restoreOf("gateway"), status: 403 },
  { what: "a short password", name: "account-restore", headers: admin,
    body: JSON.stringify({ user_auth_id: stillDeleted.id, new_email: "x@check.orvanta.test", new_password: "short" }), status: 400 },
  { what: "a body that is not JSON", name: "account-restore", headers: admin, body: "{", status: 400 },
  { what: "a forged token", name: "account-restore", headers: { apikey: anonKey, authorization: "Bearer x.y.z" }, body: "{}", status: 401 },
  {
    what: "a device signs in with its device token",
    name: "get_user_token",
    headers: guest,
    bodies: { gateway: deviceSignIn("gateway"), shim: deviceSignIn("shim") },
    status: 200,
    project: (body) => {
      const b = body as { device_token?: unknown; member_id?: unknown; refresh_token?: unknown };
      return { token: typeof b.device_token === "string" && /^[0-9a-f]{64}$/.test(b.device_token), member: b.member_id };
    },
    afterwards: deviceSignInWorth,
  },
  {
    what: "a guessed device token",
    name: "get_user_token",
    headers: guest,
    body: JSON.stringify({ member_id: devices.gateway.member_id, device_token: "ab".repeat(32) }),
    status: 401,
  },
  { what: "no member id", name: "get_user_token", headers: guest, body: "{}", status: 400 },
  { what: "a forged token", name: "get_user_token", headers: { apikey: anonKey, authorization: "Bearer x.y.z" }, body: "{}", status: 401 },
  {
    what: "a member's avatar stored and named",
    name: "upload_avatar",
    headers: {},
    sides: uploading,
    body: JSON.stringify({ fileBase64: base64(image(1)) }),
    status: 200,
    project: () => null,
    afterwards: (side, body) => avatarLeft(side, body, image(1)),
  },
  {
    what: "a new avatar replaces the earlier one",
    name: "upload_avatar",
    headers: {},
    sides: uploading,
    body: JSON.stringify({ fileBase64: base64(image(7)) }),
    status: 200,
    project: () => null,
    afterwards: (side, body) => avatarLeft(side, body, image(7)),
  },
  { what: "not an image", name: "upload_avatar", headers: member, body: JSON.stringify({ fileBase64: btoa("GIF89a....") }), status: 415 },
  { what: "no image", name: "upload_avatar", headers: member, body: "{}", status: 400 },
  { what: "a guest refused", name: "upload_avatar", headers: guest, body: JSON.stringify({ fileBase64: base64(image(1)) }), status: 401 },
  { what: "a forged token", name: "upload_avatar", headers: { apikey: anonKey, authorization: "Bearer x.y.z" }, body: "{}", status: 401 },
  ...forwardingCases(),
  { what: "a body that is not JSON", name: "echo", headers: member, body: '{"n": ', status: 400 },
  { what: "a method the endpoint refuses", name: "echo", method: "PUT", headers: member, body: "{}", status: 405 },
  { what: "no credentials", name: "echo", headers: {}, body: "{}", status: 401 },
  { what: "a bearer token without the public key", name: "echo", headers: { authorization: `Bearer ${token}` }, body: "{}", status: 200 },
  { what: "a forged token", name: "echo", headers: { apikey: anonKey, authorization: "Bearer not.a.token" }, body: "{}", status: 401 },
  { what: "a bad body with a forged token", name: "echo", headers: { authorization: "Bearer not.a.token" }, body: "{", status: 401 },
];


// Two members reset their passwords, one through the gateway (its own mailed code) and one through the
// function (the sign-in service's recovery code, here the local one's mailed link token); each step
// must answer the same, and leave the same behind.
async function checkReset(shimPort: number): Promise<number> {
  const people = { gateway: await signUp(), shim: await signUp() };
  const emails: Record<Side, string> = { gateway: "", shim: "" };
  for (const side of ["gateway", "shim"] as Side[]) {
    const user = await fetch(`${url}/auth/v1/user`, { headers: { apikey: anonKey, authorization: `Bearer ${people[side].token}` } })
      .then((r) => r.json()) as { email: string };
    emails[side] = user.email;
  }
  const call = async (side: Side, body: Record<string, unknown>) => {
    const address = side === "gateway" ? `${url}/functions/v1/password_reset_otp` : `http://127.0.0.1:${shimPort}/password_reset_otp`;
    const response = await fetch(address, {
      method: "POST",
      headers: { ...guest, "content-type": "application/json" },
      body: JSON.stringify({ email: emails[side].toUpperCase(), ...body }),
    });
    return { status: response.status, body: canonical(await response.json()) };
  };
  const codeOf = async (side: Side): Promise<string> => {
    const mails = await fetch(`${url}/auth/v1/admin/outbox?email=${encodeURIComponent(emails[side])}&limit=5`, {
      headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}` },
    }).then((r) => r.json()) as { kind: string; body: string; link: string | null }[];
    const mail = mails.find((m) => m.kind === (side === "gateway" ? "password_reset_otp" : "recovery"));
    const code = side === "gateway" ? /\b(\d{6})\b/.exec(mail?.body ?? "")?.[1] : /token=([0-9a-f]+)/.exec(mail?.link ?? "")?.[1];
    if (!code) throw new Error(`no code was mailed to the ${side}'s member`);
    return code;
  };
  const signIn = async (side: Side, pass: string) => {
    const response = await fetch(`${url}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: anonKey, "content-type": "application/json" },
      body: JSON.stringify({ email: emails[side], password: pass }),
    });
    await response.body?.cancel();
    return response.status;
  };

  let failed = 0;
  const both = async (what: string, ask: (side: Side) => Promise<unknown>) => {
    const gateway = await ask("gateway");
    const shim = await ask("shim");
    const same = JSON.stringify(gateway) === JSON.stringify(shim);
    console.log(`${same ? "ok  " : "FAIL"} password_reset_otp: ${what} -> ${JSON.stringify(gateway).slice(0, 60)}`);
    if (!same) {
      failed++;
      console.log(`     gateway: ${JSON.stringify(gateway)}`);
      console.log(`     shim:    ${JSON.stringify(shim)}`);
    }
  };
  const codes: Record<Side, string> = { gateway: "", shim: "" };
  const newPassword = "Reset-password-2!";
  await both("a code asked for", (side) => call(side, { action: "generate" }));
  codes.gateway = await codeOf("gateway");
  codes.shim = await codeOf("shim");
  await both("an unknown action", (side) => call(side, { action: "guess" }));
  await both("a wrong code", (side) => call(side, { action: "verify", otp_code: side === "gateway" ? (codes.gateway === "000000" ? "000001" : "000000") : "0".repeat(48) }));
  await both("the right code", (side) => call(side, { action: "verify", otp_code: codes[side] }));
  await both("a weak new password", (side) => call(side, { action: "reset", otp_code: codes[side], new_password: "weak" }));
  await both("the reset", (side) => call(side, { action: "reset", otp_code: codes[side], new_password: newPassword }));
  await both("the code once spent", (side) => call(side, { action: "reset", otp_code: codes[side], new_password: newPassword }));
  await both("what the reset leaves", async (side) => ({
    newPassword: await signIn(side, newPassword),
    oldPassword: await signIn(side, password),
    oldSession: await refreshStatus(people[side]),
  }));
  await both("an address without an account", (side) => call(side, { action: "generate", email: `nobody-${side}@check.orvanta.test` }));

  // On the hosted service only the function ends the other sessions: it signs the account out everywhere.
  const third = await signUp();
  const thirdEmail = (await fetch(`${url}/auth/v1/user`, { headers: { apikey: anonKey, authorization: `Bearer ${third.token}` } })
    .then((r) => r.json()) as { email: string }).email;
  const calls: string[] = [];
  const { handle } = await import(`${functionsDir}/password_reset_otp/index.ts`);
  const settings = {
    url, anonKey, serviceKey,
    fetch: (input: RequestInfo | URL, init?: RequestInit) => {
      calls.push(`${init?.method ?? "GET"} ${String(input).slice(url.length)}`);
      return fetch(input, init);
    },
  };
  const ask = (body: Record<string, unknown>) =>
    handle(new Request("http://127.0.0.1/password_reset_otp", {
      method: "POST",
      headers: { ...guest, "content-type": "application/json" },
      body: JSON.stringify({ email: thirdEmail, ...body }),
    }), settings).then((r: Response) => r.status);
  emails.shim = thirdEmail;
  const asked = await ask({ action: "generate" });
  const reset = await ask({ action: "reset", otp_code: await codeOf("shim"), new_password: newPassword });
  const signedOut = asked === 200 && reset === 200 && calls.includes("POST /auth/v1/logout?scope=global");
  console.log(`${signedOut ? "ok  " : "FAIL"} password_reset_otp: signs the account out everywhere${signedOut ? "" : ` -> ${calls.join("; ")}`}`);
  if (!signedOut) failed++;
  return failed;
}

// When the auth interface fails, each function answers what happened: a table of the auth call made to
// fail, what it answers, and what the function must answer (and leave behind).
interface AuthFailure {
  what: string;
  name: string;
  failing: string; // "METHOD /path" the failed call starts with
  // null: the connection fails; "too large": a body beyond any cap; "silent": no answer, whatever the abort
  answer: [number, unknown] | null | "too large" | "silent";
  timeoutMs?: number; // the function's limit on each call, where the case waits for it
  times?: number; // how many such calls fail (all by default)
  request: () => Promise<{ headers: Record<string, string>; body: unknown; keep?: unknown }>;
  status: number;
  code?: string;
  after?: (keep: unknown) => Promise<string | null>; // what is wrong afterwards, or null
}

async function recoveryCode(email: string): Promise<string> {
  const mails = await fetch(`${url}/auth/v1/admin/outbox?email=${encodeURIComponent(email)}&limit=5`, {
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}` },
  }).then((r) => r.json()) as { kind: string; link: string | null }[];
  const code = /token=([0-9a-f]+)/.exec(mails.find((m) => m.kind === "recovery")?.link ?? "")?.[1];
  if (!code) throw new Error(`no recovery code was mailed to ${email}`);
  return code;
}

async function emailOf(person: Account): Promise<string> {
  const user = await fetch(`${url}/auth/v1/user`, { headers: { apikey: anonKey, authorization: `Bearer ${person.token}` } })
    .then((r) => r.json()) as { email: string };
  return user.email;
}

function failingFetch(failing: string, answer: AuthFailure["answer"], times = Infinity): typeof fetch {
  let left = times;
  return ((input: RequestInfo | URL, init?: RequestInit) => {
    const target = `${init?.method ?? "GET"} ${String(input instanceof Request ? input.url : input).slice(url.length)}`;
    if (target.startsWith(failing) && left-- > 0) {
      if (!answer) return Promise.reject(new TypeError("connection refused"));
      if (answer === "silent") return new Promise<Response>(() => {});
      if (answer === "too large") return Promise.resolve(new Response(`"${"x".repeat(9 * 1024 * 1024)}"`));
      return Promise.resolve(new Response(JSON.stringify(answer[1]), {
        status: answer[0],
        headers: { "content-type": "application/json" },
      }));
    }
    return fetch(input, init);
  }) as typeof fetch;
}

// A member with a device token of their own, and whether that token still signs the device in.
async function deviceOfNewMember(): Promise<{ device_token: string; member_id: string }> {
  const person = await signUp();
  const response = await fetch(`${url}/functions/v1/register_device_sign_in`, {
    method: "POST",
    headers: { apikey: anonKey, authorization: `Bearer ${person.token}`, "content-type": "application/json" },
    body: "{}",
  });
  return await response.json();
}
async function deviceStillSignsIn(device: unknown): Promise<string | null> {
  const { handle } = await import(`${functionsDir}/get_user_token/index.ts`);
  const again: Response = await handle(new Request("http://127.0.0.1/get_user_token", {
    method: "POST",
    headers: { ...guest, "content-type": "application/json" },
    body: JSON.stringify(device),
  }), { url, anonKey, serviceKey });
  const body = await again.json();
  return again.status === 200 && typeof body.refresh_token === "string"
    ? null
    : `the device's token no longer signs in: ${again.status} ${JSON.stringify(body)}`;
}

async function resetReady(): Promise<{ headers: Record<string, string>; body: unknown }> {
  const person = await signUp();
  const email = await emailOf(person);
  const { handle } = await import(`${functionsDir}/password_reset_otp/index.ts`);
  const asked: Response = await handle(new Request("http://127.0.0.1/password_reset_otp", {
    method: "POST",
    headers: { ...guest, "content-type": "application/json" },
    body: JSON.stringify({ action: "generate", email }),
  }), { url, anonKey, serviceKey });
  await asked.body?.cancel();
  return {
    headers: guest,
    body: { action: "reset", email, otp_code: await recoveryCode(email), new_password: "Reset-password-3!" },
  };
}

const recoverMail = async () => ({ headers: guest, body: { action: "generate", email: await emailOf(await signUp()) } });
const authFailures: AuthFailure[] = [
  {
    what: "the recovery mail not sent (the mail sender failing)", name: "password_reset_otp", failing: "POST /auth/v1/recover",
    answer: [500, { code: 500, error_code: "unexpected_failure", msg: "Error sending recovery email" }],
    request: recoverMail, status: 503, code: "MAIL_NOT_SENT",
  },
  {
    what: "the project's mail allowance spent", name: "password_reset_otp", failing: "POST /auth/v1/recover",
    answer: [429, { code: 429, error_code: "over_email_send_rate_limit", msg: "email rate limit exceeded" }],
    request: recoverMail, status: 429, code: "TOO_MANY_REQUESTS",
  },
  {
    what: "the recovery interface unreachable", name: "password_reset_otp", failing: "POST /auth/v1/recover", answer: null,
    request: recoverMail, status: 503, code: "UNAVAILABLE",
  },
  {
    what: "the reset's final sign-out failing", name: "password_reset_otp", failing: "POST /auth/v1/logout",
    answer: [500, { code: 500, error_code: "unexpected_failure", msg: "Internal server error" }],
    request: resetReady, status: 503, code: "SIGN_OUT_FAILED",
  },
  {
    what: "the deletion's sign-out failing twice", name: "account-delete", failing: "POST /auth/v1/logout",
    answer: [503, { message: "upstream unavailable" }],
    request: async () => ({ headers: { apikey: anonKey, authorization: `Bearer ${(await signUp()).token}` }, body: {} }),
    status: 503, code: "SIGN_OUT_FAILED",
  },
  {
    what: "the deletion's sign-out failing once", name: "account-delete", failing: "POST /auth/v1/logout",
    answer: [503, { message: "upstream unavailable" }], times: 1,
    request: async () => ({ headers: { apikey: anonKey, authorization: `Bearer ${(await signUp()).token}` }, body: {} }),
    status: 200,
  },
  {
    what: "the magic link not made", name: "get_user_token", failing: "POST /auth/v1/admin/generate_link",
    answer: [500, { code: 500, msg: "Internal server error" }],
    request: async () => {
      const device = await deviceOfNewMember();
      return { headers: guest, body: device, keep: device };
    },
    status: 503, code: "UNAVAILABLE", after: deviceStillSignsIn,
  },
  {
    what: "the magic link's answer beyond the cap", name: "get_user_token", failing: "POST /auth/v1/admin/generate_link",
    answer: "too large",
    request: async () => {
      const device = await deviceOfNewMember();
      return { headers: guest, body: device, keep: device };
    },
    status: 503, code: "UNAVAILABLE", after: deviceStillSignsIn,
  },
  {
    what: "the recovery interface silent", name: "password_reset_otp", failing: "POST /auth/v1/recover", answer: "silent",
    timeoutMs: 5000, request: recoverMail, status: 503, code: "UNAVAILABLE",
  },
  {
    what: "the database's answer beyond the cap", name: "account-delete", failing: "POST /rest/v1/rpc/call_server_function",
    answer: "too large",
    request: async () => ({ headers: { apikey: anonKey, authorization: `Bearer ${(await signUp()).token}` }, body: {} }),
    status: 500, code: "INVALID_ANSWER",
  },
  {
    what: "the magic link not exchanged", name: "get_user_token", failing: "POST /auth/v1/verify", answer: null,
    request: async () => {
      const device = await deviceOfNewMember();
      return { headers: guest, body: device, keep: device };
    },
    status: 503, code: "UNAVAILABLE", after: deviceStillSignsIn,
  },
  {
    // The auth server's per-address bucket of verifications spent: the caller waits, the token stays.
    what: "the magic link's exchange throttled", name: "get_user_token", failing: "POST /auth/v1/verify",
    answer: [429, { code: 429, error_code: "over_request_rate_limit", msg: "Request rate limit reached" }],
    request: async () => {
      const device = await deviceOfNewMember();
      return { headers: guest, body: device, keep: device };
    },
    status: 429, after: deviceStillSignsIn,
  },
  {
    what: "the code's proof throttled (never told as a wrong code)", name: "password_reset_otp", failing: "POST /auth/v1/verify",
    answer: [429, { code: 429, error_code: "over_request_rate_limit", msg: "Request rate limit reached" }],
    request: async () => {
      const ready = await resetReady();
      return { headers: ready.headers, body: { ...(ready.body as Record<string, unknown>), action: "verify" } };
    },
    status: 429, code: "TOO_MANY_REQUESTS",
  },
];

// The auth server limits its sign-in, recovery and verification endpoints per address (buckets of
// 30 a few minutes). The calls a function makes there for a caller name the caller's address
// (Sb-Forwarded-For, with the secret key), so one caller's use spends no other caller's allowance:
// each flow's calls are recorded, and one caller whose allowance is spent is refused while another's
// reset goes through.
const randomAddress = () => `198.18.${Math.floor(Math.random() * 256)}.${1 + Math.floor(Math.random() * 254)}`;

async function checkAuthCallsPerCaller(): Promise<number> {
  let failed = 0;
  const report = (ok: boolean, what: string, detail: string) => {
    console.log(`${ok ? "ok  " : "FAIL"} ${what}${ok ? "" : ` (${detail})`}`);
    if (!ok) failed++;
  };
  const run = async (name: string, address: string, body: unknown, fetcher?: typeof fetch) => {
    const { handle } = await import(`${functionsDir}/${name}/index.ts`);
    const response: Response = await handle(new Request(`http://127.0.0.1/${name}`, {
      method: "POST",
      headers: { ...guest, "content-type": "application/json", "cf-connecting-ip": address },
      body: JSON.stringify(body),
    }), { url, anonKey, serviceKey, fetch: fetcher });
    const text = await response.text();
    return { status: response.status, body: text };
  };

  const flows: { what: string; name: string; body: () => Promise<unknown>; calls: string[] }[] = [
    {
      what: "the sign-in look-up's password proof and its sign-out", name: "get_auth_email_by_real_email",
      body: async () => ({ email: realAddress, password }),
      calls: ["POST /auth/v1/token?grant_type=password", "POST /auth/v1/logout?scope=local"],
    },
    {
      what: "the device sign-in's session exchange", name: "get_user_token", body: deviceOfNewMember,
      calls: ["POST /auth/v1/verify"],
    },
    {
      what: "the reset's recovery mail", name: "password_reset_otp",
      body: async () => ({ action: "generate", email: await emailOf(await signUp()) }),
      calls: ["POST /auth/v1/recover"],
    },
    {
      what: "the reset's proof, refresh, new password and sign-out", name: "password_reset_otp",
      body: async () => (await resetReady()).body,
      calls: ["POST /auth/v1/verify", "POST /auth/v1/token?grant_type=refresh_token", "PUT /auth/v1/user",
        "POST /auth/v1/logout?scope=global"],
    },
  ];
  for (const flow of flows) {
    const address = randomAddress();
    const body = await flow.body();
    const seen: string[] = [];
    const wrong: string[] = [];
    const recording = ((input: RequestInfo | URL, init?: RequestInit) => {
      const target = String(input instanceof Request ? input.url : input).slice(url.length);
      if (target.startsWith("/auth/v1/") && !target.startsWith("/auth/v1/admin/")) {
        const headers = new Headers(init?.headers);
        seen.push(`${init?.method ?? "GET"} ${target}`);
        if (headers.get("sb-forwarded-for") !== address || headers.get("apikey") !== serviceKey) {
          wrong.push(`${target} as ${headers.get("sb-forwarded-for")} with ${headers.get("apikey") === anonKey ? "the public key" : "another key"}`);
        }
      }
      return fetch(input, init);
    }) as typeof fetch;
    const answer = await run(flow.name, address, body, recording);
    const ok = answer.status === 200 && wrong.length === 0 && JSON.stringify(seen) === JSON.stringify(flow.calls);
    report(ok, `${flow.name}: ${flow.what} for the caller's own address`,
      `${answer.status} ${answer.body}; calls ${JSON.stringify(seen)}; not the caller's: ${wrong.join(", ")}`);
  }

  // One caller spends their whole allowance of recovery mails at the auth server (60 in 10 minutes
  // per address on the local one); another caller's reset still has its code mailed.
  const spent = randomAddress();
  let spentOk = true;
  for (let i = 0; i < 60 && spentOk; i++) {
    const response = await fetch(`${url}/auth/v1/recover`, {
      method: "POST",
      headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}`, "sb-forwarded-for": spent, "content-type": "application/json" },
      body: JSON.stringify({ email: `nobody-${crypto.randomUUID()}@check.orvanta.test` }),
    });
    await response.body?.cancel();
    spentOk = response.status === 200;
  }
  report(spentOk, "the auth server: a caller's recovery allowance spent", "a recovery mail was refused before the limit");
  const refusedOne = await run("password_reset_otp", spent, { action: "generate", email: await emailOf(await signUp()) });
  report(refusedOne.status === 429 && JSON.parse(refusedOne.body).code === "TOO_MANY_REQUESTS",
    "password_reset_otp: the caller who spent the allowance is told to wait", `${refusedOne.status} ${refusedOne.body}`);
  const otherEmail = await emailOf(await signUp());
  const other = await run("password_reset_otp", randomAddress(), { action: "generate", email: otherEmail });
  const mailed = await recoveryCode(otherEmail).then(() => true, () => false);
  report(other.status === 200 && mailed, "password_reset_otp: another caller's code is still mailed",
    `${other.status} ${other.body}, mailed: ${mailed}`);
  return failed;
}

async function checkAuthFailures(): Promise<number> {
  let failed = 0;
  for (const c of authFailures) {
    const { handle } = await import(`${functionsDir}/${c.name}/index.ts`);
    const prepared = await c.request();
    const response: Response = await handle(new Request(`http://127.0.0.1/${c.name}`, {
      method: "POST",
      headers: { ...prepared.headers, "content-type": "application/json" },
      body: JSON.stringify(prepared.body),
    }), { url, anonKey, serviceKey, fetch: failingFetch(c.failing, c.answer, c.times), timeoutMs: c.timeoutMs });
    const body = await response.json().catch(() => null) as { code?: string } | null;
    let wrong = response.status !== c.status || (c.code !== undefined && body?.code !== c.code)
      ? `${response.status} ${JSON.stringify(body)}`
      : null;
    if (!wrong && c.after) wrong = await c.after(prepared.keep);
    console.log(`${wrong ? "FAIL" : "ok  "} ${c.name}: ${c.what} -> ${c.status}${c.code ? ` ${c.code}` : ""}${wrong ? ` (answered ${wrong})` : ""}`);
    if (wrong) failed++;
  }

  // The runtime's current keys are read before the legacy ones, and are sent as the platform takes them.
  const shared = await import(`${functionsDir}/_shared/server_function.ts`);
  const saved = ["SUPABASE_PUBLISHABLE_KEYS", "SUPABASE_SECRET_KEYS"].map((name) => [name, Deno.env.get(name)] as const);
  Deno.env.set("SUPABASE_PUBLISHABLE_KEYS", JSON.stringify({ default: "sb_publishable_check" }));
  Deno.env.set("SUPABASE_SECRET_KEYS", JSON.stringify({ default: "sb_secret_check" }));
  const current = shared.settingsFromEnv();
  Deno.env.delete("SUPABASE_PUBLISHABLE_KEYS");
  Deno.env.delete("SUPABASE_SECRET_KEYS");
  const legacy = shared.settingsFromEnv();
  for (const [name, value] of saved) if (value !== undefined) Deno.env.set(name, value);
  const keysRead = current.anonKey === "sb_publishable_check" && current.serviceKey === "sb_secret_check" &&
    legacy.anonKey === anonKey && legacy.serviceKey === serviceKey &&
    JSON.stringify(shared.keyHeaders("sb_secret_check")) === JSON.stringify({ apikey: "sb_secret_check" }) &&
    shared.keyHeaders(serviceKey).authorization === `Bearer ${serviceKey}`;
  console.log(`${keysRead ? "ok  " : "FAIL"} the functions read the publishable and secret keys before the legacy ones`);
  if (!keysRead) failed++;
  return failed;
}

function forwardingCases(): Case[] {
  const get = (what: string, name: string, path: string, headers: Record<string, string>, status: number): Case => ({
    what, name, path, headers, status, method: "GET", outside: true,
  });
  const items = (id: string) => `/v2/collections/${id}/items`;
  const aggs = (ticker: string, query = "") => `/v2/aggs/ticker/${ticker}/range/1/hour/2026-12-01/2026-12-17${query}`;
  return [
    get("a member's episodes", "course-content", items(itemsOf), member, 200),
    get("a guest's episodes: their ids only", "course-content", `${items(itemsOf)}?fields=name&apikey=${anonKey}`, guest, 200),
    get("a collection the service does not know", "course-content", items(notFound), member, 404),
    get("a collection the app does not read", "course-content", items(notTheApps), member, 404),
    get("an answer that is not JSON", "course-content", items(notJson), guest, 502),
    get("the service asks to wait", "course-content", items(waitPlease), member, 429),
    get("an answer without items", "course-content", items(noItems), member, 502),
    get("an answer beyond the cap", "course-content", items(tooLarge), member, 502),
    get("no answer in time", "course-content", items(tooLate), guest, 504),
    get("a parameter not forwarded", "course-content", `${items(itemsOf)}?offset=5`, member, 400),
    get("a path not forwarded", "course-content", `/v2/collections/${itemsOf}`, member, 404),
    { ...get("a method the function refuses", "course-content", items(itemsOf), member, 405), method: "POST", body: "{}" },
    get("a forged token", "course-content", items(itemsOf), { apikey: anonKey, authorization: "Bearer not.a.token" }, 401),
    get("no credentials", "course-content", items(itemsOf), {}, 401),
    // Live quotes are the relay's table: the REST quote, which spent the quotes key per caller, is retired
    // (and nothing reaches the quotes service: the requests sent out are compared too).
    get("a member's REST quote, retired", "market-data", "/api/v1/quote?symbol=OANDA:EUR_USD", member, 404),
    get("a guest's quote", "market-data", "/api/v1/quote?symbol=OANDA:EUR_USD", guest, 401),
    get("a member's history", "market-data", "/api/v3/klines?symbol=BTCUSDT&interval=1h&limit=3", member, 200),
    get("an unknown interval", "market-data", "/api/v3/klines?symbol=BTCUSDT&interval=7m", member, 400),
    get("a limit beyond the exchange's", "market-data", "/api/v3/klines?symbol=BTCUSDT&interval=1h&limit=5000", member, 400),
    get("a member's aggregates", "market-data", aggs("C:EURUSD", "?sort=asc&adjusted=true&limit=5"), member, 200),
    get("a key of the caller's own", "market-data", aggs("C:EURUSD", "?apiKey=x"), member, 400),
    get("the provider refuses the server's key", "market-data", aggs("C:REFUSED"), member, 502),
    get("a path of the service's not forwarded", "market-data", "/api/v1/stock/profile2?symbol=AAPL", member, 404),
  ];
}

const names = [...new Set(cases.map((c) => c.name))];
const outsideGateway = await startGateway();
const shims = new Map<string, Shim>();
let failures = 0;
try {
  await Promise.all(names.map(async (name) => shims.set(name, await startShim(name))));
  for (const c of cases) {
    const gateway = await ask(`${c.outside ? outsideGateway.address : url}/functions/v1/${c.name}${c.path ?? ""}`, c, "gateway");
    // The hosted runtime hands a function its path with the function's name in front.
    const shim = await ask(`http://127.0.0.1:${shims.get(c.name)!.port}/${c.name}${c.path ?? ""}`, c, "shim");
    if (c.afterwards) {
      gateway.after = await c.afterwards("gateway", gateway.body);
      shim.after = await c.afterwards("shim", shim.body);
    }
    const view = c.project ?? ((body: unknown) => body);
    const same = gateway.status === c.status && shim.status === c.status &&
      JSON.stringify(view(gateway.body)) === JSON.stringify(view(shim.body)) &&
      gateway.retryAfter === shim.retryAfter && JSON.stringify(gateway.sent) === JSON.stringify(shim.sent) &&
      JSON.stringify(gateway.after) === JSON.stringify(shim.after);
    console.log(`${same ? "ok  " : "FAIL"} ${c.name}: ${c.what} -> ${gateway.status}`);
    if (!same) {
      failures++;
      console.log(`     gateway: ${gateway.status} ${JSON.stringify(gateway.body)}`);
      console.log(`     shim:    ${shim.status} ${JSON.stringify(shim.body)}`);
      if (JSON.stringify(gateway.after) !== JSON.stringify(shim.after)) {
        console.log(`     afterwards: ${JSON.stringify(gateway.after)} / ${JSON.stringify(shim.after)}`);
      }
      if (gateway.retryAfter !== shim.retryAfter) console.log(`     Retry-After: ${gateway.retryAfter} / ${shim.retryAfter}`);
      if (JSON.stringify(gateway.sent) !== JSON.stringify(shim.sent)) {
        console.log(`     sent out: ${JSON.stringify(gateway.sent)} / ${JSON.stringify(shim.sent)}`);
      }
    }
  }
  shims.set("password_reset_otp", await startShim("password_reset_otp"));
  failures += await checkReset(shims.get("password_reset_otp")!.port);
  failures += await checkAuthFailures();
  failures += await checkAuthCallsPerCaller();

  // On the hosted service only the function ends the sessions: it signs the member out everywhere.
  const signingOut = await signUp();
  const calls: string[] = [];
  const { handle } = await import(`${functionsDir}/account-delete/index.ts`);
  const deleted: Response = await handle(
    new Request("http://127.0.0.1/account-delete", {
      method: "POST",
      headers: { apikey: anonKey, authorization: `Bearer ${signingOut.token}`, "content-type": "application/json" },
      body: "{}",
    }),
    {
      url, anonKey, serviceKey,
      fetch: (input: RequestInfo | URL, init?: RequestInit) => {
        const target = String(input instanceof Request ? input.url : input);
        const bearer = new Headers(init?.headers).get("authorization") === `Bearer ${signingOut.token}` ? "the member's token" : "another";
        calls.push(`${init?.method ?? "GET"} ${target.slice(url.length)} with ${bearer}`);
        return fetch(input, init);
      },
    },
  );
  await deleted.body?.cancel();
  const signedOut = deleted.status === 200 &&
    calls.includes("POST /auth/v1/logout?scope=global with the member's token");
  console.log(`${signedOut ? "ok  " : "FAIL"} account-delete: signs the member out everywhere${signedOut ? "" : ` -> ${calls.join("; ")}`}`);
  if (!signedOut) failures++;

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
  outsideGateway.process.kill();
  await outsideGateway.process.status;
  await vendors.shutdown();
}
if (failures > 0) {
  console.log(`${failures} of ${cases.length} answers differ`);
  Deno.exit(1);
}
console.log(`all ${cases.length} answers agree`);
// Everything started here has ended; idle pooled connections need not be waited for.
Deno.exit(0);
