// The server function "upload_avatar" on the hosted service. The database checks the member and the
// image and names the object (public.avatar_to_store, which only the service role may call); the
// bytes go to the public bucket through the storage interface (POST /storage/v1/object/avatars/<name>),
// the member's earlier avatars are deleted (DELETE /storage/v1/object/avatars), and the account row
// names the new address (public.avatar_stored).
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
import { OutsideError, outsideFetch } from "../_shared/outside.ts";

interface ToStore {
  store?: { name: string; type: string };
  previous: string[];
}

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const text = atob(base64);
  const bytes = new Uint8Array(new ArrayBuffer(text.length));
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export async function handle(request: Request, settings: Settings = settingsFromEnv()): Promise<Response> {
  const got = await received(request);
  if (got instanceof Response) return got;
  const claims = await verifiedClaims(settings, request);
  if (claims instanceof Response) return claims;
  if (got.badRequest) return got.badRequest;

  const service = serviceCredentials(settings);
  const call = await callRest(settings, service, "rpc/avatar_to_store", { p_body: got.body, p_claims: claims });
  if (call instanceof Response) return call;
  if (call.status >= 400) return refusal(call);
  const wanted = call.answer as ToStore | null;
  if (!wanted?.store) return answered(call.answer);

  const bucket = `${settings.url}/storage/v1/object/avatars`;
  try {
    const stored = await outsideFetch("storage service", `${bucket}/${wanted.store.name}`, {
      method: "POST",
      headers: { ...keyHeaders(settings.serviceKey), "content-type": wanted.store.type, "cache-control": "max-age=3600" },
      body: bytesOf((got.body as { fileBase64: string }).fileBase64),
      ...via(settings),
    });
    if (!stored.ok) return failure(503, "UNAVAILABLE", "The storage service is unavailable");
    const previous = wanted.previous.filter((name) => name !== wanted.store!.name);
    if (previous.length > 0) {
      const removed = await outsideFetch("storage service", bucket, {
        method: "DELETE",
        headers: { ...keyHeaders(settings.serviceKey), "content-type": "application/json" },
        body: JSON.stringify({ prefixes: previous }),
        ...via(settings),
      });
      // The new avatar is stored and named; an old one left behind is only space.
      if (!removed.ok) Log.print(`[FUNCTIONS] upload_avatar: deleting earlier avatars answered ${removed.status}`);
    }
  } catch (e) {
    if (!(e instanceof OutsideError)) throw e;
    Log.print(`[FUNCTIONS] upload_avatar: ${e.message}`);
    return failure(503, "UNAVAILABLE", "The storage service is unavailable");
  }
  const user = (claims as { sub: string }).sub;
  const url = `${settings.url}/storage/v1/object/public/avatars/${wanted.store.name}`;
  const recorded = await callRest(settings, service, "rpc/avatar_stored", { p_user: user, p_url: url });
  if (recorded instanceof Response) return recorded;
  return recorded.status >= 400 ? refusal(recorded) : answered(recorded.answer);
}

if (import.meta.main) serveHandler((request) => handle(request));
