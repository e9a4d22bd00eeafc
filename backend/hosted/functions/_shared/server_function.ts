// Serves one of the app's server functions on the hosted runtime. The SQL function does the work: this
// passes the caller's own credentials to the REST interface's single entry to the server functions, so
// that the database verifies the token and runs the function as the caller, exactly as the local
// gateway does, and answers with the local gateway's status codes and bodies.
//
// A function that only the service role may execute runs as the gateway runs it: as that role, with
// the caller's claims. The claims are the ones the database verified for the caller's own token (a
// first call as the caller answers them); the service key is used only for the second call.

import { Log } from "./log.ts";
import { type OutsideAnswer, OutsideError, outsideFetch, type OutsideRequest } from "./outside.ts";

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface Settings {
  url: string; // the project's address (SUPABASE_URL)
  anonKey: string; // the publishable (or legacy anon) key, sent as apikey when the caller sent only a bearer token
  serviceKey: string; // the secret (or legacy service role) key, for the functions only the service role may execute
  fetch?: typeof fetch; // the tests' stand-in for the runtime's fetch
  timeoutMs?: number; // the tests' shorter limit on each call
}

// What every call of a function to another service takes from its settings.
export function via(settings: Settings): Pick<OutsideRequest, "fetch" | "timeoutMs"> {
  return { fetch: settings.fetch, timeoutMs: settings.timeoutMs };
}

export interface Options {
  asService?: boolean;
}

export function json(status: number, body: Json): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "content-type": "application/json; charset=utf-8" },
  });
}

export function failure(status: number, code: string, message: string): Response {
  return json(status, { code, message });
}

// The runtime hands a function the project's current keys as JSON dictionaries of named keys
// (SUPABASE_PUBLISHABLE_KEYS, SUPABASE_SECRET_KEYS), a single one where exported by hand
// (SUPABASE_PUBLISHABLE_KEY, SUPABASE_SECRET_KEY), and the legacy JWT keys (SUPABASE_ANON_KEY,
// SUPABASE_SERVICE_ROLE_KEY) while the project still has them. The current keys go first.
export function keyFromEnv(dictionary: string, single: string, legacy: string): string {
  const listed = Deno.env.get(dictionary);
  if (listed) {
    try {
      const keys = JSON.parse(listed) as Record<string, unknown>;
      const key = keys?.default ?? Object.values(keys ?? {})[0];
      if (typeof key === "string" && key) return key;
    } catch {
      Log.print(`[FUNCTIONS] ${dictionary} is not a JSON dictionary of keys`);
    }
  }
  return Deno.env.get(single) || Deno.env.get(legacy) || "";
}

export function settingsFromEnv(): Settings {
  const url = Deno.env.get("SUPABASE_URL") ?? "";
  const anonKey = keyFromEnv("SUPABASE_PUBLISHABLE_KEYS", "SUPABASE_PUBLISHABLE_KEY", "SUPABASE_ANON_KEY");
  const serviceKey = keyFromEnv("SUPABASE_SECRET_KEYS", "SUPABASE_SECRET_KEY", "SUPABASE_SERVICE_ROLE_KEY");
  if (!url) throw new Error("SUPABASE_URL is not set");
  Log.addSecret(serviceKey);
  return { url: url.replace(/\/+$/, ""), anonKey, serviceKey };
}

// The headers that present a project key. The current keys are no JWTs: they go as apikey alone, and
// the platform's gateway gives the request the key's role; a legacy key is a JWT and goes as both.
export function keyHeaders(key: string): Record<string, string> {
  return key.split(".").length === 3 ? { apikey: key, authorization: `Bearer ${key}` } : { apikey: key };
}

export interface Call {
  status: number;
  answer: Json;
}

export interface Credentials {
  authorization: string | null;
  apikey: string;
  clientAddress?: string; // the guest's address, which the database counts only on a service role call
}

// The address of the caller as the platform's edge handed it to the runtime: a header the edge sets
// itself, replacing any a client sends (CLIENT_ADDRESS_HEADER, by default Cloudflare's
// cf-connecting-ip, which the hosted service's edge sets). Never X-Forwarded-For, whose first entries
// are the client's to write.
export function clientAddress(request: Request): string | undefined {
  const header = Deno.env.get("CLIENT_ADDRESS_HEADER") || "cf-connecting-ip";
  const value = (request.headers.get(header) ?? "").trim();
  return /^[0-9A-Fa-f.:]{2,45}$/.test(value) ? value : undefined;
}

// The headers of a call to the auth interface made for one caller: the password proof, the recovery
// mail and code, a session's exchange or refresh. The auth server limits these per address (its
// buckets of 30 a few minutes), and from the function every member would share the function's own
// address. A call made with the secret key may name the address it is made for in Sb-Forwarded-For,
// which the auth server then counts instead (once the project turns IP address forwarding on; the
// legacy service-role key is not taken for it), so each member spends an allowance of their own.
// `bearer` is the session the call acts as, when it acts as one. Without the caller's address, or
// without the secret key, the call goes with the public key as before.
export function authHeaders(settings: Settings, request: Request, bearer?: string): Record<string, string> {
  const address = clientAddress(request);
  if (!address || !settings.serviceKey) {
    return bearer ? { apikey: settings.anonKey, authorization: `Bearer ${bearer}` } : keyHeaders(settings.anonKey);
  }
  const key = keyHeaders(settings.serviceKey);
  return { ...key, ...(bearer ? { authorization: `Bearer ${bearer}` } : {}), "sb-forwarded-for": address };
}

export function callersCredentials(settings: Settings, request: Request): Credentials {
  const apikey = request.headers.get("apikey") ?? new URL(request.url).searchParams.get("apikey");
  return { authorization: request.headers.get("authorization"), apikey: apikey ?? settings.anonKey };
}

async function callDatabase(
  settings: Settings,
  credentials: Credentials,
  payload: Record<string, Json>,
): Promise<Call | Response> {
  return await callRest(settings, credentials, "rpc/call_server_function", payload);
}

// POST /rest/v1/PATH; a Response when the call itself failed.
export async function callRest(
  settings: Settings,
  credentials: Credentials,
  path: string,
  payload: Record<string, Json>,
): Promise<Call | Response> {
  const headers = new Headers({ "content-type": "application/json", accept: "application/json" });
  if (credentials.authorization) headers.set("authorization", credentials.authorization);
  if (credentials.clientAddress) headers.set("x-client-address", credentials.clientAddress);
  headers.set("apikey", credentials.apikey);
  let response: OutsideAnswer;
  try {
    response = await outsideFetch("database", `${settings.url}/rest/v1/${path}`, {
      method: "POST",
      headers,
      body: JSON.stringify(payload),
      ...via(settings),
    });
  } catch (e) {
    if (!(e instanceof OutsideError)) throw e;
    Log.print(`[FUNCTIONS] ${e.message}`);
    // The REST interface's own answers are small JSON documents; anything larger is not one of them.
    return e.failure === "too large"
      ? failure(500, "INVALID_ANSWER", "The function answered too much")
      : failure(503, "UNAVAILABLE", "The database is unavailable");
  }
  if (response.text === null || (response.text.trim() !== "" && response.json === undefined)) {
    return failure(500, "INVALID_ANSWER", "The function answered no JSON");
  }
  return { status: response.status, answer: response.json ?? null };
}

// The REST interface's refusals, told as the local gateway's functions endpoint tells them.
export function refusal(call: Call): Response {
  const error = (call.answer && typeof call.answer === "object" && !Array.isArray(call.answer))
    ? call.answer as Record<string, Json>
    : {};
  const code = typeof error.code === "string" ? error.code : "";
  const message = typeof error.message === "string" ? error.message : "";
  if (call.status === 401 && code.startsWith("PGRST3")) {
    return failure(401, "UNAUTHORIZED_INVALID_JWT_FORMAT", `Invalid JWT: ${message}`);
  }
  if (code === "PT404" && message === "Requested function was not found") {
    return failure(404, "NOT_FOUND", message);
  }
  if (call.status === 503 && !code.startsWith("PT")) {
    return failure(503, "UNAVAILABLE", "The database is unavailable");
  }
  return json(call.status, { error: message, code });
}

export function answered(answer: Json): Response {
  if (answer && typeof answer === "object" && !Array.isArray(answer) && Number.isInteger(answer.status)) {
    const status = answer.status as number;
    if (status < 200 || status > 599) {
      return failure(500, "INVALID_STATUS", "The function answered an invalid status");
    }
    if (status === 204) return new Response(null, { status: 204 });
    return json(status, "body" in answer ? answer.body : null);
  }
  return json(200, answer);
}

export interface Received {
  body: Json;
  // The answer to a request whose method or body is bad, told once the caller has been checked.
  badRequest: Response | null;
}

// The request as the gateway's functions endpoint reads it; a Response for one without any credentials,
// which the service's front door refuses before any function sees it.
export async function received(request: Request): Promise<Received | Response> {
  const authorization = (request.headers.get("authorization") ?? "").trim();
  const apikey = (request.headers.get("apikey") ?? "").trim() || new URL(request.url).searchParams.get("apikey");
  if (!authorization && !apikey) {
    return json(401, {
      message: "No API key found in request",
      hint: "No `apikey` request header or url param was found.",
    });
  }
  const text = request.method === "POST" || request.method === "GET" ? await request.text() : "";
  let body: Json = null;
  let badRequest: Response | null = null;
  if (request.method !== "POST" && request.method !== "GET") {
    badRequest = failure(405, "METHOD_NOT_ALLOWED", "Method not allowed");
  } else if (text.trim() !== "") {
    try {
      body = JSON.parse(text) as Json;
    } catch {
      badRequest = failure(400, "BAD_REQUEST", "The body must be JSON");
    }
  }
  return { body, badRequest };
}

// The claims the database verified for the caller's own token, or the refusal of that token.
export async function verifiedClaims(settings: Settings, request: Request): Promise<Json | Response> {
  const probe = await callRest(settings, callersCredentials(settings, request), "rpc/verified_claims", {});
  if (probe instanceof Response) return probe;
  if (probe.status >= 400) return refusal(probe);
  return probe.answer;
}

// With the request of a guest, the call names the guest's address for the database's per-caller limits.
export function serviceCredentials(settings: Settings, request?: Request): Credentials {
  return {
    authorization: keyHeaders(settings.serviceKey).authorization ?? null,
    apikey: settings.serviceKey,
    clientAddress: request ? clientAddress(request) : undefined,
  };
}

export async function handleServerFunction(
  name: string,
  request: Request,
  options: Options = {},
  settings: Settings = settingsFromEnv(),
): Promise<Response> {
  const got = await received(request);
  if (got instanceof Response) return got;
  const { body, badRequest } = got;
  const caller = callersCredentials(settings, request);
  let claims: Json = null;
  if (badRequest || options.asService) {
    // The caller and the function are checked before the request itself, as the gateway does.
    const probe = await callDatabase(settings, caller, { p_name: name, p_check_only: true });
    if (probe instanceof Response) return probe;
    if (probe.status >= 400) return refusal(probe);
    if (badRequest) return badRequest;
    const checked = probe.answer as { claims?: Json } | null;
    claims = checked?.claims ?? null;
    if (!claims || typeof claims !== "object") {
      return failure(500, "INVALID_ANSWER", "The caller's claims were not answered");
    }
  }

  const call = options.asService
    ? await callDatabase(settings, serviceCredentials(settings), {
      p_name: name,
      p_body: body,
      p_claims: claims,
    })
    : await callDatabase(settings, caller, { p_name: name, p_body: body });
  if (call instanceof Response) return call;
  return call.status >= 400 ? refusal(call) : answered(call.answer);
}

// Deno.serve on the hosted runtime; SHIM_PORT lets a test start one on a port of its choosing.
export function serveServerFunction(name: string, options: Options = {}): void {
  serveHandler((request: Request) => handleServerFunction(name, request, options));
}

export function serveHandler(handler: (request: Request, remote: string) => Promise<Response>): void {
  const port = Deno.env.get("SHIM_PORT");
  const serve = (request: Request, info: Deno.ServeHandlerInfo) =>
    handler(request, (info.remoteAddr as Deno.NetAddr).hostname ?? "");
  if (port === undefined) {
    Deno.serve(serve);
    return;
  }
  Deno.serve({
    port: Number(port),
    hostname: "127.0.0.1",
    onListen: ({ port }) => console.log(`listening on ${port}`),
  }, serve);
}
