// The server function "auto-fix-auth-sync" on the hosted service. The database checks and counts the
// request and names the sign-in account a member lacks (public.account_to_repair, which only the
// service role may call); the account is made through the auth admin interface
// (POST /auth/v1/admin/users, confirmed, without a password), and its row then takes the member's id
// (public.account_repaired).
import {
  answered,
  callRest,
  failure,
  keyHeaders,
  type Json,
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

interface NewAccount {
  email: string;
  user_metadata: Json;
  app_metadata: { member_id: string };
}

export async function handle(request: Request, settings: Settings = settingsFromEnv()): Promise<Response> {
  const got = await received(request);
  if (got instanceof Response) return got;
  const claims = await verifiedClaims(settings, request);
  if (claims instanceof Response) return claims;
  if (got.badRequest) return got.badRequest;

  const service = serviceCredentials(settings);
  const call = await callRest(settings, service, "rpc/account_to_repair", { p_body: got.body });
  if (call instanceof Response) return call;
  if (call.status >= 400) return refusal(call);
  const wanted = (call.answer as { create?: NewAccount } | null)?.create;
  if (!wanted) return answered(call.answer);

  let made: OutsideAnswer;
  try {
    made = await outsideFetch("sign-in service", `${settings.url}/auth/v1/admin/users`, {
      method: "POST",
      headers: { ...keyHeaders(settings.serviceKey), "content-type": "application/json" },
      body: JSON.stringify({ ...wanted, email_confirm: true }),
      ...via(settings),
    });
  } catch (e) {
    if (!(e instanceof OutsideError)) throw e;
    Log.print(`[FUNCTIONS] auto-fix-auth-sync: ${e.message}`);
    return failure(503, "UNAVAILABLE", "The database is unavailable");
  }
  const user = (made.json ?? null) as { id?: unknown } | null;
  // Made meanwhile by a sign-up of the same address: there is nothing left to repair.
  if (made.status === 422) return answered({ status: 404, body: { error: "Nothing to repair" } });
  if (!made.ok || typeof user?.id !== "string") return failure(503, "UNAVAILABLE", "The database is unavailable");
  const repaired = await callRest(settings, service, "rpc/account_repaired", {
    p_user: user.id,
    p_member_id: wanted.app_metadata.member_id,
  });
  if (repaired instanceof Response) return repaired;
  return repaired.status >= 400 ? refusal(repaired) : answered(repaired.answer);
}

if (import.meta.main) serveHandler((request) => handle(request));
