// The server function "get_user_token" on the hosted service: a device signs in with its device
// token. The database proves the device and checks the account (public.device_session_to_prove, which
// only the service role may call); the session comes from the auth admin interface: a magic link for
// the account (POST /auth/v1/admin/generate_link, which sends no mail), exchanged at once
// (POST /auth/v1/verify). Only with the session in hand does the device token turn over
// (public.device_token_turn_over): when the auth interface fails, the device keeps a working token.
import {
  answered,
  authHeaders,
  callRest,
  failure,
  json,
  keyHeaders,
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
import { OutsideError, outsideFetch } from "../_shared/outside.ts";

interface ToOpen {
  open_session?: { user_id: string; email: string };
  member_id: string;
}

interface TurnedOver {
  device_token?: string;
  member_id?: string;
}

async function post(
  settings: Settings,
  path: string,
  headers: Record<string, string>,
  body: unknown,
): Promise<{ status: number; answer: Record<string, unknown> } | null> {
  try {
    const response = await outsideFetch("sign-in service", `${settings.url}${path}`, {
      method: "POST",
      headers: { ...headers, "content-type": "application/json" },
      body: JSON.stringify(body),
      ...via(settings),
    });
    const answer = (response.json ?? {}) as Record<string, unknown>;
    return { status: response.status, answer };
  } catch (e) {
    if (!(e instanceof OutsideError)) throw e;
    Log.print(`[FUNCTIONS] get_user_token: ${e.message}`);
    return null;
  }
}

export async function handle(request: Request, settings: Settings = settingsFromEnv()): Promise<Response> {
  const got = await received(request);
  if (got instanceof Response) return got;
  const claims = await verifiedClaims(settings, request);
  if (claims instanceof Response) return claims;
  if (got.badRequest) return got.badRequest;

  const call = await callRest(settings, serviceCredentials(settings, request), "rpc/device_session_to_prove", { p_body: got.body });
  if (call instanceof Response) return call;
  if (call.status >= 400) return refusal(call);
  const wanted = call.answer as ToOpen | null;
  if (!wanted?.open_session) return answered(call.answer);

  // The admin interface is not limited per address; the exchange is, and is made for the device's.
  const link = await post(settings, "/auth/v1/admin/generate_link", keyHeaders(settings.serviceKey), {
    type: "magiclink",
    email: wanted.open_session.email,
  });
  const hashed = link?.answer.hashed_token ?? (link?.answer.properties as { hashed_token?: unknown } | undefined)?.hashed_token;
  if (!link || link.status !== 200 || typeof hashed !== "string") {
    return failure(503, "UNAVAILABLE", "The sign-in service is unavailable");
  }
  const session = await post(settings, "/auth/v1/verify", authHeaders(settings, request), {
    type: "magiclink",
    token_hash: hashed,
  });
  // The device's exchanges at the auth server spent: the token stays as it is, for a later try.
  if (session?.status === 429) {
    return json(429, { error: "Too many requests", userMessage: "Too many attempts. Please try again later." });
  }
  if (!session || session.status !== 200 || typeof session.answer.refresh_token !== "string") {
    return failure(503, "UNAVAILABLE", "The sign-in service is unavailable");
  }
  const turn = await callRest(settings, serviceCredentials(settings), "rpc/device_token_turn_over", { p_body: got.body });
  if (turn instanceof Response) return turn;
  if (turn.status >= 400) return refusal(turn);
  const turned = turn.answer as TurnedOver | null;
  // The same token used twice at once: one of the two turns it over, the other is refused.
  if (typeof turned?.device_token !== "string") return answered(turn.answer);
  return json(200, {
    refresh_token: session.answer.refresh_token,
    device_token: turned.device_token,
    member_id: turned.member_id ?? wanted.member_id,
  });
}

if (import.meta.main) serveHandler((request) => handle(request));
