// The server function "account-restore" on the hosted service. The database checks the administrator
// and the request with the claims it verified for the caller (public.account_to_restore, which only
// the service role may call); the sign-in account takes its new address and password through the auth
// admin interface (PUT /auth/v1/admin/users/<id>, confirmed), and the account row comes back under the
// new address (public.account_restored).
import {
  answered,
  callRest,
  failure,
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
import { type OutsideAnswer, OutsideError, outsideFetch } from "../_shared/outside.ts";

export async function handle(request: Request, settings: Settings = settingsFromEnv()): Promise<Response> {
  const got = await received(request);
  if (got instanceof Response) return got;
  const claims = await verifiedClaims(settings, request);
  if (claims instanceof Response) return claims;
  if (got.badRequest) return got.badRequest;

  const service = serviceCredentials(settings);
  const call = await callRest(settings, service, "rpc/account_to_restore", { p_body: got.body, p_claims: claims });
  if (call instanceof Response) return call;
  if (call.status >= 400) return refusal(call);
  const wanted = (call.answer as { restore?: { id: string; email: string } } | null)?.restore;
  if (!wanted) return answered(call.answer);

  let changed: OutsideAnswer;
  try {
    changed = await outsideFetch("sign-in service", `${settings.url}/auth/v1/admin/users/${wanted.id}`, {
      method: "PUT",
      headers: { ...keyHeaders(settings.serviceKey), "content-type": "application/json" },
      body: JSON.stringify({
        email: wanted.email,
        password: (got.body as { new_password: string }).new_password,
        email_confirm: true,
      }),
      ...via(settings),
    });
  } catch (e) {
    if (!(e instanceof OutsideError)) throw e;
    Log.print(`[FUNCTIONS] account-restore: ${e.message}`);
    return failure(503, "UNAVAILABLE", "The database is unavailable");
  }
  // Taken meanwhile by another account.
  if (changed.status === 422) {
    const taken = await callRest(settings, service, "rpc/account_address_taken", {});
    return taken instanceof Response ? taken : answered(taken.answer);
  }
  if (!changed.ok) return failure(503, "UNAVAILABLE", "The database is unavailable");
  const restored = await callRest(settings, service, "rpc/account_restored", { p_user: wanted.id, p_email: wanted.email });
  if (restored instanceof Response) return restored;
  return restored.status >= 400 ? refusal(restored) : answered(restored.answer);
}

if (import.meta.main) serveHandler((request) => handle(request));
