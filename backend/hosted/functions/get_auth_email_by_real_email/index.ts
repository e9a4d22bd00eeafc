// The server function "get_auth_email_by_real_email" on the hosted service. The database does the
// checks and the limits and names the sign-in address to prove (public.auth_email_to_prove, which only
// the service role may call); the password is proven with the auth interface's password sign-in
// (POST /auth/v1/token?grant_type=password), whose session is signed out again at once. Both are made
// for the caller's address (authHeaders), so that one caller's attempts spend no other's allowance
// at the auth server.
import {
  answered,
  authHeaders,
  callRest,
  failure,
  type Json,
  json,
  received,
  refusal,
  serveHandler,
  serviceCredentials,
  type Settings,
  settingsFromEnv,
  verifiedClaims,
  via,
} from "../_shared/server_function.ts";
import { Log } from "../_shared/log.ts";
import { type OutsideAnswer, OutsideError, outsideFetch } from "../_shared/outside.ts";

async function passwordProven(
  settings: Settings,
  request: Request,
  email: string,
  password: string,
): Promise<boolean | Response> {
  let response: OutsideAnswer;
  try {
    response = await outsideFetch("sign-in service", `${settings.url}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { ...authHeaders(settings, request), "content-type": "application/json" },
      body: JSON.stringify({ email, password }),
      ...via(settings),
    });
  } catch (e) {
    if (!(e instanceof OutsideError)) throw e;
    Log.print(`[FUNCTIONS] get_auth_email_by_real_email: ${e.message}`);
    return failure(503, "UNAVAILABLE", "The database is unavailable");
  }
  const session = (response.json ?? null) as { access_token?: unknown } | null;
  if (response.status === 400) return false; // a wrong password answers as an unknown address
  if (response.status === 429) {
    return json(429, { error: "Too many requests", userMessage: "Too many attempts. Please try again later." });
  }
  if (!response.ok || typeof session?.access_token !== "string") {
    return failure(503, "UNAVAILABLE", "The database is unavailable");
  }
  // The proof is all that was wanted: the session goes at once.
  await outsideFetch("sign-in service", `${settings.url}/auth/v1/logout?scope=local`, {
    method: "POST",
    headers: authHeaders(settings, request, session.access_token),
    ...via(settings),
  }).catch(() => {});
  return true;
}

export async function handle(request: Request, settings: Settings = settingsFromEnv()): Promise<Response> {
  const got = await received(request);
  if (got instanceof Response) return got;
  const claims = await verifiedClaims(settings, request);
  if (claims instanceof Response) return claims;
  if (got.badRequest) return got.badRequest;

  const call = await callRest(settings, serviceCredentials(settings, request), "rpc/auth_email_to_prove", { p_body: got.body });
  if (call instanceof Response) return call;
  if (call.status >= 400) return refusal(call);
  const answer = call.answer as { prove?: Json } | null;
  if (typeof answer?.prove !== "string") return answered(call.answer);

  const proven = await passwordProven(settings, request, answer.prove, (got.body as { password: string }).password);
  if (proven instanceof Response) return proven;
  return json(200, proven ? { found: true, auth_email: answer.prove } : { found: false });
}

if (import.meta.main) serveHandler((request) => handle(request));
