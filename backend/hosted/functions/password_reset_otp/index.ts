// The server function "password_reset_otp" on the hosted service, with the sign-in service's own
// recovery code: "generate" has it mailed (POST /auth/v1/recover; the project's recovery mail template
// must show the code, {{ .Token }}), the first proof of a code is the service's (POST /auth/v1/verify,
// type recovery), whose session the database keeps with the code's hash for the reset
// (public.password_reset_step and public.password_reset_proven, which only the service role may call),
// and the reset sets the password as that session (PUT /auth/v1/user) and signs the account's other
// sessions out, keeping the caller's own when the caller is the account. Each call to the auth interface
// is made for the caller's address (authHeaders), so that one member's codes and tries spend no other
// member's allowance at the auth server.
import {
  answered,
  authHeaders,
  callRest,
  type Call,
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
import { OutsideError, outsideFetch } from "../_shared/outside.ts";

interface Step {
  recover?: string;
  verify?: { user_id: string; email: string };
  proven?: { id: number; user_id: string; session_token: string };
}

const REFUSED = {
  success: false,
  code: "INVALID_CODE",
  error: "Invalid or expired verification code",
  userMessage: "Invalid or expired verification code. Check the code or request a new one.",
};

// A call to the auth interface for the caller of `request`, as the session `bearer` when given.
async function auth(
  settings: Settings,
  request: Request,
  method: string,
  path: string,
  bearer?: string,
  body?: unknown,
): Promise<{ status: number; answer: Record<string, unknown> } | null> {
  try {
    const response = await outsideFetch("sign-in service", `${settings.url}/auth/v1/${path}`, {
      method,
      headers: { ...authHeaders(settings, request, bearer), "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      ...via(settings),
    });
    // an answer without a body of use is an empty one
    const answer = (response.json ?? {}) as Record<string, unknown>;
    return { status: response.status, answer };
  } catch (e) {
    if (!(e instanceof OutsideError)) throw e;
    Log.print(`[FUNCTIONS] password_reset_otp: ${e.message}`);
    return null;
  }
}

const unavailable = () => failure(503, "UNAVAILABLE", "The sign-in service is unavailable");

export async function handle(request: Request, settings: Settings = settingsFromEnv()): Promise<Response> {
  const got = await received(request);
  if (got instanceof Response) return got;
  const claims = await verifiedClaims(settings, request);
  if (claims instanceof Response) return claims;
  if (got.badRequest) return got.badRequest;
  const body = got.body as Record<string, Json> | null;
  const service = serviceCredentials(settings, request);
  const step = async (): Promise<Call | Response> =>
    await callRest(settings, service, "rpc/password_reset_step", { p_body: got.body });

  let call = await step();
  if (call instanceof Response) return call;
  if (call.status >= 400) return refusal(call);
  let next = call.answer as Step | null;

  if (next?.recover) {
    const mailed = await auth(settings, request, "POST", "recover", undefined, { email: next.recover });
    if (!mailed) return unavailable();
    // The service answers 200 for an address without an account too, so a 200 tells nothing about one.
    if (mailed.status === 200) return json(200, { success: true });
    if (mailed.status === 429) {
      // Per address, or the project's mail allowance (a few an hour without a mail sender of its own).
      return json(429, {
        success: false,
        code: "TOO_MANY_REQUESTS",
        error: "Too many code requests. Wait a few minutes and try again.",
      });
    }
    Log.print(`[FUNCTIONS] password_reset_otp: the recovery mail answered ${mailed.status}`);
    return json(503, {
      success: false,
      code: "MAIL_NOT_SENT",
      error: "The code could not be sent",
      userMessage: "The code could not be sent right now. Try again in a few minutes.",
    });
  }

  if (next?.verify) {
    const code = String(body?.otp_code ?? "").trim();
    const proof = await auth(settings, request, "POST", "verify", undefined, {
      type: "recovery",
      email: next.verify.email,
      token: code,
    });
    if (!proof) return unavailable();
    // The caller's tries at the auth server spent: no word on the code, which may well be right.
    if (proof.status === 429) {
      return json(429, {
        success: false,
        code: "TOO_MANY_REQUESTS",
        error: "Too many attempts. Wait a few minutes and try again.",
      });
    }
    if (proof.status !== 200 || typeof proof.answer.refresh_token !== "string") {
      return proof.status >= 500 ? unavailable() : json(400, REFUSED);
    }
    const kept = await callRest(settings, service, "rpc/password_reset_proven", {
      p_user: next.verify.user_id,
      p_code: code,
      p_session_token: proof.answer.refresh_token,
    });
    if (kept instanceof Response) return kept;
    if (kept.status >= 400) return refusal(kept);
    call = await step();
    if (call instanceof Response) return call;
    if (call.status >= 400) return refusal(call);
    next = call.answer as Step | null;
  }

  if (!next?.proven) return answered(call.answer);
  if (body?.action === "verify") return json(200, { success: true });

  const proven = next.proven;
  const session = await auth(settings, request, "POST", "token?grant_type=refresh_token", undefined, {
    refresh_token: proven.session_token,
  });
  const access = session?.answer.access_token;
  if (!session || session.status !== 200 || typeof access !== "string") return json(400, REFUSED);
  const changed = await auth(settings, request, "PUT", "user", access, { password: body?.new_password });
  if (!changed) return unavailable();
  if (changed.status === 422) {
    return json(400, {
      success: false,
      code: "WEAK_PASSWORD",
      error: "Password does not meet the requirements",
      userMessage: "Password is too weak. Use at least 9 characters with an uppercase letter (A-Z), " +
        'a lowercase letter (a-z) and a special character (!@#$%^&*(),.?":{}|<>).',
    });
  }
  if (changed.status !== 200) return unavailable();
  // Whoever held the old password loses their sessions; a member resetting from their own signed-in
  // session keeps that one.
  const caller = claims as { sub?: string; session_id?: string } | null;
  const ownSession = caller?.sub === proven.user_id && typeof caller?.session_id === "string";
  const callersToken = (request.headers.get("authorization") ?? "").replace(/^Bearer\s+/i, "");
  const signedOut = ownSession
    ? await auth(settings, request, "POST", "logout?scope=others", callersToken)
    : await auth(settings, request, "POST", "logout?scope=global", access);
  const done = await callRest(settings, service, "rpc/password_reset_done", { p_id: proven.id });
  if (!signedOut || signedOut.status >= 300) {
    // The password is changed and the proof spent (its session has turned over): a new reset, or a
    // sign-out everywhere from the account, ends the sessions that are left.
    Log.print(`[FUNCTIONS] password_reset_otp: signing the other sessions out answered ${signedOut?.status}`);
    return json(503, {
      success: false,
      code: "SIGN_OUT_FAILED",
      error: "The password was changed, but the account's other sessions could not be signed out",
      userMessage: "Your password was changed, but other devices may still be signed in. " +
        "Reset the password again in a few minutes to sign them out.",
    });
  }
  if (done instanceof Response) return done;
  return done.status >= 400 ? refusal(done) : answered(done.answer);
}

if (import.meta.main) serveHandler((request) => handle(request));
