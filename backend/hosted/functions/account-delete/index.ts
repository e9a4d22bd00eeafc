// The server function "account-delete" on the hosted service. The database deletes the account's rows
// as the caller; the account's sessions belong to the sign-in service, so once the rows are gone the
// member is signed out everywhere through the auth interface (POST /auth/v1/logout?scope=global with
// the member's own token), which the local back end does in its own auth tables. A sign-out that fails
// is answered as such: the rows are gone, the sessions are not.
import { Log } from "../_shared/log.ts";
import { OutsideError, outsideFetch } from "../_shared/outside.ts";
import { handleServerFunction, json, type Settings, serveHandler, settingsFromEnv, via } from "../_shared/server_function.ts";

export async function handle(request: Request, settings: Settings = settingsFromEnv()): Promise<Response> {
  const authorization = request.headers.get("authorization");
  const apikey = request.headers.get("apikey") ?? settings.anonKey;
  const answer = await handleServerFunction("account-delete", request, {}, settings);
  if (answer.status !== 200 || !authorization) return answer;
  // Tried twice: a session that outlives the deletion is one a thief of the account keeps.
  for (let attempt = 0; attempt < 2; attempt++) {
    try {
      const signedOut = await outsideFetch("sign-in service", `${settings.url}/auth/v1/logout?scope=global`, {
        method: "POST",
        headers: { apikey, authorization },
        ...via(settings),
      });
      if (signedOut.ok) return answer;
      Log.print(`[FUNCTIONS] account-delete: sign-out answered ${signedOut.status}`);
    } catch (e) {
      if (!(e instanceof OutsideError)) throw e;
      Log.print(`[FUNCTIONS] account-delete: sign-out failed (${e.message})`);
    }
  }
  await answer.body?.cancel();
  return json(503, {
    success: false,
    code: "SIGN_OUT_FAILED",
    error: "The account was deleted, but its sessions could not be signed out",
    userMessage: "Your account was deleted, but other devices may still be signed in until their sessions expire.",
  });
}

if (import.meta.main) serveHandler((request) => handle(request));
