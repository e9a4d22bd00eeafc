// The server function "account-delete" on the hosted service. The database deletes the account's rows
// as the caller; the account's sessions belong to the sign-in service, so once the rows are gone the
// member is signed out everywhere through the auth interface (POST /auth/v1/logout?scope=global with
// the member's own token), which the local back end does in its own auth tables.
import { handleServerFunction, type Settings, serveHandler, settingsFromEnv } from "../_shared/server_function.ts";

export async function handle(request: Request, settings: Settings = settingsFromEnv()): Promise<Response> {
  const authorization = request.headers.get("authorization");
  const apikey = request.headers.get("apikey") ?? settings.anonKey;
  const answer = await handleServerFunction("account-delete", request, {}, settings);
  if (answer.status !== 200 || !authorization) return answer;
  try {
    const signedOut = await (settings.fetch ?? fetch)(`${settings.url}/auth/v1/logout?scope=global`, {
      method: "POST",
      headers: { apikey, authorization },
      signal: AbortSignal.timeout(30_000),
    });
    await signedOut.body?.cancel();
    // The account is deleted either way; a session that outlives a failed sign-out ends with its token.
    if (!signedOut.ok) console.error(`[FUNCTIONS] account-delete: sign-out answered ${signedOut.status}`);
  } catch {
    console.error("[FUNCTIONS] account-delete: sign-out failed");
  }
  return answer;
}

if (import.meta.main) serveHandler((request) => handle(request));
