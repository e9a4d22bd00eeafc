// The server functions that forward to outside services with the keys the server holds (the
// function's secrets), so that the app carries none. They take the same paths and parameters as the
// local gateway's and answer as it does; only the listed paths and their known parameters go out,
// every answer is size-capped, time-limited and checked to be JSON.
//
// Secrets, by the local back end's setting names: COURSE_CONTENT_BASE_URL and WEBFLOW_API_TOKEN;
// SANDBOX_QUOTES_REST_URL and SANDBOX_QUOTES_TOKEN; SANDBOX_EXCHANGE_REST_URL; SANDBOX_PROVIDER_REST_URL
// and SANDBOX_PROVIDER_API_KEY; optionally FORWARD_TIMEOUT_MS, FORWARD_MAX_ANSWER_BYTES,
// FORWARD_RATE_PER_MINUTE and FORWARD_RATE_BURST.
import { Log } from "./log.ts";
import { type OutsideAnswer, OutsideError, outsideFetch } from "./outside.ts";
import { failure, type Json, json, type Settings, settingsFromEnv, verifiedClaims } from "./server_function.ts";

const COURSE_FIELDS = "name,naglowek-podgladu,kod-video-2,numer-odcinka,opis-odcinka";
const KLINE_INTERVALS = new Set(["1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d", "3d", "1w", "1M"]);

export interface Outside {
  env: (name: string) => string | undefined;
  fetch?: typeof fetch;
}

export function setting(outside: Outside, name: string): string {
  return outside.env(name) ?? "";
}

export function number(outside: Outside, name: string, fallback: number, min: number, max: number): number {
  const text = setting(outside, name);
  if (!/^[0-9]{1,10}$/.test(text)) return fallback;
  const v = Number(text);
  return v >= min && v <= max ? v : fallback;
}

// Calls per caller: a bucket of `burst` calls that refills at `perMinute`, per running instance.
class RateLimiter {
  #buckets = new Map<string, { tokens: number; at: number }>();
  constructor(private perMinute: number, private burst: number) {}

  // Takes one call; when the bucket is empty, answers the whole seconds until the next one.
  take(caller: string, now = performance.now()): number | null {
    if (this.#buckets.size > 100_000) {
      const refill = 60_000 * this.burst / this.perMinute;
      for (const [k, b] of this.#buckets) if (now - b.at > refill) this.#buckets.delete(k);
    }
    const b = this.#buckets.get(caller) ?? { tokens: this.burst, at: now };
    b.tokens = Math.min(this.burst, b.tokens + (now - b.at) / 60_000 * this.perMinute);
    b.at = now;
    this.#buckets.set(caller, b);
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return null;
    }
    return Math.max(1, Math.ceil((1 - b.tokens) * 60 / this.perMinute));
  }
}

let limiter: RateLimiter | null = null;

// The address of an outside service as a setting gives it: https (or wss), or plain http (ws) to a
// loopback host only, so that a key never travels in the clear. No user part, query or fragment.
export function outsideBase(text: string, websocket = false): string | null {
  const m = (websocket ? /^(wss?):\/\/([^/?#@\s]+)(\/[^?#@\s]*)?$/ : /^(https?):\/\/([^/?#@\s]+)(\/[^?#@\s]*)?$/).exec(text);
  if (!m) return null;
  const authority = m[2];
  const colon = authority.lastIndexOf(":");
  const host = colon >= 0 && !authority.includes("]") ? authority.slice(0, colon) : authority;
  const port = colon >= 0 && !authority.includes("]") ? authority.slice(colon + 1) : "";
  if (!host || (colon >= 0 && !/^[0-9]{1,5}$/.test(port))) return null;
  const loopback = host === "localhost" || host === "[::1]" || /^127\.[0-9]+\.[0-9]+\.[0-9]+$/.test(host);
  if ((m[1] === "http" || m[1] === "ws") && !loopback) return null;
  return `${m[1]}://${authority}${(m[3] ?? "").replace(/\/+$/, "")}`;
}

function wholeNumberIn(text: string, min: number, max: number): boolean {
  if (!/^[0-9]{1,7}$/.test(text)) return false;
  const v = Number(text);
  return v >= min && v <= max;
}

function badRequest(message: string): Response {
  return failure(400, "BAD_REQUEST", message);
}

// A query of the request that holds only `allowed` names, each at most once.
function knownQuery(url: URL, allowed: string[]): Map<string, string> | null {
  const out = new Map<string, string>();
  for (const [name, value] of url.searchParams) {
    if (name === "apikey") continue; // the back end's own public key, which some clients add to every address
    if (!allowed.includes(name) || out.has(name)) return null;
    out.set(name, value);
  }
  return out;
}

// What the function answers when the outside service gave no usable answer.
function failureFor(e: OutsideError): Response {
  switch (e.failure) {
    case "timed out":
      return failure(504, "UPSTREAM_TIMEOUT", `The ${e.service} did not answer in time`);
    case "too large":
      return failure(502, "UPSTREAM_TOO_LARGE", `The ${e.service}'s answer is too large`);
    case "invalid status":
      return failure(502, "UPSTREAM_INVALID", `The ${e.service} answered an invalid status`);
    case "unreachable":
      return failure(502, "UPSTREAM_UNAVAILABLE", `The ${e.service} cannot be reached`);
  }
}

interface Forwarded {
  response: Response;
  parsed?: Json;
}

// Forwards one GET and turns what came back into the function's answer: the service's status and
// JSON body; a refusal of the server's own key is the server's fault (502), not the caller's.
async function forward(
  outside: Outside,
  service: string,
  baseSetting: string,
  target: string,
  headers: Record<string, string> = {},
): Promise<Forwarded> {
  const base = outsideBase(baseSetting);
  if (!base) return { response: failure(503, "NOT_CONFIGURED", `The ${service} is not configured on this server`) };
  const timeoutMs = number(outside, "FORWARD_TIMEOUT_MS", 20_000, 100, 120_000);
  const maxBytes = number(outside, "FORWARD_MAX_ANSWER_BYTES", 4 * 1024 * 1024, 1024, 64 * 1024 * 1024);
  let answer: OutsideAnswer;
  try {
    answer = await outsideFetch(service, base + target, {
      headers,
      redirect: "manual",
      timeoutMs,
      maxBytes,
      fetch: outside.fetch,
    });
  } catch (e) {
    if (!(e instanceof OutsideError)) throw e;
    // Never the address or the key: only what went wrong.
    Log.print(`[FUNCTIONS] ${e.message}`);
    return { response: failureFor(e) };
  }
  const { status } = answer;
  if (status === 401 || status === 403) {
    Log.print(`[FUNCTIONS] ${service} refused the server's key (${status})`);
    return { response: failure(502, "UPSTREAM_REFUSED", `The ${service} refused this server's key`) };
  }
  if (status === 429) {
    const retryAfter = answer.headers.get("retry-after") ?? "";
    const response = failure(429, "UPSTREAM_RATE_LIMITED", `The ${service} asks to wait`);
    response.headers.set("retry-after", wholeNumberIn(retryAfter, 0, 86400) ? retryAfter : "1");
    return { response };
  }
  const { text, json: parsed } = answer;
  if (text === null || parsed === undefined) {
    if (status === 200) return { response: failure(502, "UPSTREAM_INVALID", `The ${service}'s answer is not JSON`) };
    // An error page of the service: its status, without a body we cannot vouch for.
    return { response: failure(status, "UPSTREAM_ERROR", `The ${service} answered ${status}`) };
  }
  // The service's own text, as the gateway passes it on.
  const response = new Response(text, { status, headers: { "content-type": "application/json; charset=utf-8" } });
  return { response, parsed };
}

// The course collections the app reads: no other collection goes out with the server's token.
const COURSE_COLLECTIONS = new Set([
  "674fa6b6ccef521be5d4358c", "674fa742d37305da4f6fc4e8", "674fa6a7b7c9afedbcf62e63",
  "674fa6cdcaf79fd32f07bf81", "674f8c588d7586e9b648321c", "674fa760b7c9afedbcf6cf74",
  "669954ee0fd4c343469b7344", "674fa76f2488a3dc5e189753",
]);

async function courseContent(outside: Outside, url: URL, subPath: string, member: boolean): Promise<Response> {
  const m = /^\/v2\/collections\/([0-9a-f]{24})\/items$/.exec(subPath);
  if (!m || !COURSE_COLLECTIONS.has(m[1])) return failure(404, "NOT_FOUND", "Requested function was not found");
  if (!knownQuery(url, ["fields"])) return badRequest("Only the query parameter fields is accepted");
  const token = setting(outside, "WEBFLOW_API_TOKEN");
  if (!token) return failure(503, "NOT_CONFIGURED", "The course-content service is not configured on this server");
  const forwarded = await forward(
    outside,
    "course-content service",
    setting(outside, "COURSE_CONTENT_BASE_URL"),
    `/v2/collections/${m[1]}/items?fields=${COURSE_FIELDS}`,
    { authorization: `Bearer ${token}`, accept: "application/json" },
  );
  if (forwarded.response.status !== 200 || forwarded.parsed === undefined) return forwarded.response;
  const answer = forwarded.parsed as { items?: Json } | null;
  if (!answer || typeof answer !== "object" || Array.isArray(answer) || !Array.isArray(answer.items)) {
    return failure(502, "UPSTREAM_INVALID", "The course-content service's answer has no items");
  }
  if (member) return forwarded.response;
  // A guest sees how many episodes a course has, not the episodes.
  return json(200, {
    items: answer.items.map((item): Json => {
      const id = item && typeof item === "object" && !Array.isArray(item) ? item.id : null;
      return typeof id === "string" ? { id } : {};
    }),
  });
}

async function marketData(outside: Outside, url: URL, subPath: string): Promise<Response> {
  if (subPath === "/api/v3/klines") {
    const query = knownQuery(url, ["symbol", "interval", "limit"]);
    const symbol = query?.get("symbol");
    const interval = query?.get("interval");
    const limit = query?.get("limit");
    if (
      symbol === undefined || !/^[A-Z0-9]{1,20}$/.test(symbol) || interval === undefined ||
      !KLINE_INTERVALS.has(interval) || (limit !== undefined && !wholeNumberIn(limit, 1, 1000))
    ) {
      return badRequest("Klines need a symbol, a known interval and a limit of 1 to 1000");
    }
    const target = `/api/v3/klines?symbol=${symbol}&interval=${interval}` + (limit !== undefined ? `&limit=${limit}` : "");
    return (await forward(outside, "exchange", setting(outside, "SANDBOX_EXCHANGE_REST_URL"), target)).response;
  }
  const m = /^\/v2\/aggs\/ticker\/([A-Za-z0-9:._-]{1,32})\/range\/([0-9]{1,4})\/(minute|hour|day|week|month|quarter|year)\/([0-9]{4}-[0-9]{2}-[0-9]{2})\/([0-9]{4}-[0-9]{2}-[0-9]{2})$/
    .exec(subPath);
  if (m) {
    const query = knownQuery(url, ["adjusted", "sort", "limit"]);
    const valueIs = (name: string, allowed: string[]) => !query!.has(name) || allowed.includes(query!.get(name)!);
    if (
      !query || !valueIs("adjusted", ["true", "false"]) || !valueIs("sort", ["asc", "desc"]) ||
      (query.has("limit") && !wholeNumberIn(query.get("limit")!, 1, 50000))
    ) {
      return badRequest("Aggregates take adjusted, sort and a limit of 1 to 50000 only");
    }
    const key = setting(outside, "SANDBOX_PROVIDER_API_KEY");
    if (!key) return failure(503, "NOT_CONFIGURED", "The market-data provider is not configured on this server");
    let target = `/v2/aggs/ticker/${m[1]}/range/${m[2]}/${m[3]}/${m[4]}/${m[5]}?`;
    for (const name of ["adjusted", "limit", "sort"]) if (query.has(name)) target += `${name}=${query.get(name)}&`;
    target += `apiKey=${encodeURIComponent(key)}`;
    return (await forward(outside, "market-data provider", setting(outside, "SANDBOX_PROVIDER_REST_URL"), target))
      .response;
  }
  return failure(404, "NOT_FOUND", "Requested function was not found");
}

// The caller's key for the rate limit: its user, else its address as the platform's own proxy
// last added it (the earlier entries are the client's word).
function callerOf(claims: Json, request: Request, remote: string): string {
  const sub = claims && typeof claims === "object" && !Array.isArray(claims) ? claims.sub : undefined;
  const role = claims && typeof claims === "object" && !Array.isArray(claims) ? claims.role : undefined;
  if (role !== "anon" && typeof sub === "string") return `user:${sub}`;
  const forwardedFor = (request.headers.get("x-forwarded-for") ?? "").split(",").map((s) => s.trim()).filter(Boolean);
  return `address:${forwardedFor.at(-1) ?? remote}`;
}

// The caller's own calls, as the gateway counts them for all three functions; a 429 when used up.
export function throttle(claims: Json, request: Request, remote: string, outside: Outside): Response | null {
  limiter ??= new RateLimiter(
    number(outside, "FORWARD_RATE_PER_MINUTE", 600, 1, 1_000_000),
    number(outside, "FORWARD_RATE_BURST", 300, 1, 1_000_000),
  );
  const wait = limiter.take(callerOf(claims, request, remote));
  if (wait === null) return null;
  const refused = failure(429, "RATE_LIMITED", "Too many requests; try again later");
  refused.headers.set("retry-after", String(wait));
  return refused;
}

export function isMember(claims: Json): boolean {
  const role = claims && typeof claims === "object" && !Array.isArray(claims) ? claims.role : undefined;
  return typeof role === "string" && role !== "anon";
}

export function noCredentials(request: Request): Response | null {
  const url = new URL(request.url);
  if ((request.headers.get("authorization") ?? "").trim() || (request.headers.get("apikey") ?? "").trim() ||
    url.searchParams.get("apikey")) return null;
  return json(401, { message: "No API key found in request", hint: "No `apikey` request header or url param was found." });
}

export async function handleForwarding(
  name: "course-content" | "market-data",
  request: Request,
  remote = "",
  settings: Settings = settingsFromEnv(),
  outside: Outside = { env: (n) => Deno.env.get(n) },
): Promise<Response> {
  // The keys travel percent-encoded in the services' addresses too.
  for (const name of ["WEBFLOW_API_TOKEN", "SANDBOX_QUOTES_TOKEN", "SANDBOX_PROVIDER_API_KEY"]) {
    Log.addSecret(setting(outside, name));
    Log.addSecret(encodeURIComponent(setting(outside, name)));
  }
  const url = new URL(request.url);
  const front = noCredentials(request);
  if (front) return front;
  const claims = await verifiedClaims(settings, request);
  if (claims instanceof Response) return claims;
  if (request.method !== "GET") return failure(405, "METHOD_NOT_ALLOWED", "Method not allowed");
  const member = isMember(claims);
  if (name === "market-data" && !member) {
    return failure(401, "SIGN_IN_REQUIRED", "The trading sandbox's market data needs a signed-in member");
  }
  const refused = throttle(claims, request, remote, outside);
  if (refused) return refused;
  // The runtime hands the function its path with the function's name in front.
  const prefix = `/${name}`;
  const path = url.pathname.startsWith(prefix) ? url.pathname.slice(prefix.length) : url.pathname;
  let subPath: string;
  try {
    subPath = decodeURIComponent(path);
  } catch {
    return failure(404, "NOT_FOUND", "Requested function was not found");
  }
  return name === "course-content"
    ? await courseContent(outside, url, subPath, member)
    : await marketData(outside, url, subPath);
}
