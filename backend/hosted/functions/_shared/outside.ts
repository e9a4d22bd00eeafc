// The one way the server functions ask another service (the project's own REST, auth and storage
// interfaces, and the outside services they forward to), as the gateway's outside client does: the
// whole exchange ends within the time-out, an answer whose body would pass the cap is cut off, a
// status outside 200 to 599 is refused, and the body comes back read as text and JSON. Every failure
// is one OutsideError that names the service and why; what the status means is the caller's to say.
import type { Json } from "./server_function.ts";

export type OutsideFailure = "unreachable" | "timed out" | "too large" | "invalid status";

export class OutsideError extends Error {
  constructor(readonly service: string, readonly failure: OutsideFailure, reason: string) {
    super(`${service}: ${reason}`);
    this.name = "OutsideError";
  }
}

export interface OutsideRequest {
  method?: string;
  headers?: HeadersInit;
  body?: BodyInit | null;
  redirect?: RequestRedirect;
  timeoutMs?: number; // 30 s unless given
  maxBytes?: number; // 8 MiB unless given
  fetch?: typeof fetch; // the tests' stand-in for the runtime's fetch
}

export interface OutsideAnswer {
  status: number;
  ok: boolean; // a 2xx status
  headers: Headers;
  text: string | null; // null when the body is not UTF-8
  json: Json | undefined; // undefined when the body is not JSON (an empty one included)
}

export const DEFAULT_TIMEOUT_MS = 30_000;
export const DEFAULT_MAX_BYTES = 8 * 1024 * 1024;

export async function outsideFetch(service: string, url: string, request: OutsideRequest = {}): Promise<OutsideAnswer> {
  const { timeoutMs = DEFAULT_TIMEOUT_MS, maxBytes = DEFAULT_MAX_BYTES, fetch: f = fetch, ...init } = request;
  const controller = new AbortController();
  const timedOut = () => new OutsideError(service, "timed out", "no whole answer in time");
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The limit holds even against a fetch or a body that does not heed the abort.
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(timedOut());
      controller.abort();
    }, timeoutMs);
  });
  let reader: ReadableStreamDefaultReader<Uint8Array> | undefined;
  try {
    let response: Response;
    try {
      response = await Promise.race([f(url, { ...init, signal: controller.signal }), expired]);
    } catch (e) {
      if (e instanceof OutsideError) throw e;
      if (controller.signal.aborted) throw timedOut();
      throw new OutsideError(service, "unreachable", `cannot connect: ${e instanceof Error ? e.name : "failed"}`);
    }
    const { status } = response;
    if (!Number.isInteger(status) || status < 200 || status > 599) {
      await response.body?.cancel().catch(() => {});
      throw new OutsideError(service, "invalid status", `an invalid status ${status}`);
    }
    const declared = Number(response.headers.get("content-length") ?? "0");
    if (declared > maxBytes) {
      await response.body?.cancel().catch(() => {});
      throw new OutsideError(service, "too large", "the answer is larger than the cap");
    }
    const chunks: Uint8Array[] = [];
    let size = 0;
    reader = response.body?.getReader();
    while (reader) {
      let read: ReadableStreamReadResult<Uint8Array>;
      try {
        read = await Promise.race([reader.read(), expired]);
      } catch (e) {
        if (e instanceof OutsideError) throw e;
        if (controller.signal.aborted) throw timedOut();
        throw new OutsideError(service, "unreachable", `cannot read the answer: ${e instanceof Error ? e.name : "failed"}`);
      }
      if (read.done) break;
      size += read.value.byteLength;
      if (size > maxBytes) throw new OutsideError(service, "too large", "the answer is larger than the cap");
      chunks.push(read.value);
    }
    reader = undefined;
    const bytes = new Uint8Array(size);
    let offset = 0;
    for (const c of chunks) {
      bytes.set(c, offset);
      offset += c.byteLength;
    }
    let text: string | null = null;
    let json: Json | undefined;
    try {
      text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
      json = text.trim() === "" ? undefined : JSON.parse(text) as Json;
    } catch {
      // not UTF-8, or not JSON: the caller says what that means
    }
    return { status, ok: status >= 200 && status < 300, headers: response.headers, text, json };
  } finally {
    clearTimeout(timer);
    // A body left unread would hold its connection.
    reader?.cancel().catch(() => {});
  }
}
