// The server functions' shared helpers: the log redacts by the table the gateway's log is checked
// against, and the one way to ask another service answers bounded, or fails with one error that
// names the service and why, against a service on 127.0.0.1.
//   deno test --allow-net=127.0.0.1 --allow-read shared_test.ts
import { Log } from "../../../backend/hosted/functions/_shared/log.ts";
import { OutsideError, type OutsideFailure, outsideFetch } from "../../../backend/hosted/functions/_shared/outside.ts";

function check(ok: boolean, what: string): void {
  if (!ok) throw new Error(what);
}

Deno.test("the log redacts tokens, keys, passwords and Authorization by the shared table", () => {
  const table = Deno.readTextFileSync(new URL("../redaction_cases.tsv", import.meta.url));
  const lines: string[] = [];
  const previous = Log.setSink((line) => lines.push(line));
  Log.addSecret("registered-secret-1234");
  try {
    let cases = 0;
    table.split("\n").forEach((line, i) => {
      if (line === "" || line.startsWith("#")) return;
      const [input, expected, ...rest] = line.split("\t");
      check(expected !== undefined && rest.length === 0, `line ${i + 1} is not INPUT<TAB>EXPECTED`);
      const redacted = Log.redact(input);
      check(redacted === expected, `line ${i + 1}: ${JSON.stringify(redacted)} instead of ${JSON.stringify(expected)}`);
      lines.length = 0;
      Log.print(input);
      check(lines.length === 1 && lines[0] === expected, `line ${i + 1} printed as ${JSON.stringify(lines)}`);
      cases++;
    });
    check(cases >= 20, `only ${cases} cases read`);

    lines.length = 0;
    Log.line("⚠️", "[FUNCTIONS]", "quotes service: GET /api/v1/quote?token=registered-secret-1234 failed");
    check(lines[0] === "⚠️ [FUNCTIONS] quotes service: GET /api/v1/quote?token=[redacted] failed", lines[0]);
    Log.addSecret("short");
    check(Log.redact("a short line") === "a short line", "a short secret was redacted");
    Log.removeSecret("registered-secret-1234");
    check(Log.redact("x registered-secret-1234 y") === "x registered-secret-1234 y", "a removed secret was still redacted");
  } finally {
    Log.removeSecret("registered-secret-1234");
    Log.setSink(previous);
  }
});

// A service that answers by path; /stall sends its head and never its body, /silent never answers,
// until the asker goes away.
function startService() {
  const big = "x".repeat(5000);
  const server = Deno.serve({ port: 0, hostname: "127.0.0.1", onListen: () => {} }, (request) => {
    const path = new URL(request.url).pathname;
    const gone = new Promise<void>((resolve) => request.signal.addEventListener("abort", () => resolve()));
    switch (path) {
      case "/json":
        return Response.json({ items: [1, 2] });
      case "/refused":
        return Response.json({ message: "no" }, { status: 401 });
      case "/page":
        return new Response("<html>down</html>", { status: 503, headers: { "content-type": "text/html" } });
      case "/empty":
        return new Response(null, { status: 204 });
      case "/latin1":
        return new Response(new Uint8Array([0x7b, 0xe9, 0x7d]), { status: 200 });
      case "/big":
        return new Response(big);
      case "/big-chunked":
        return new Response(new ReadableStream({
          start(c) {
            for (let i = 0; i < 5; i++) c.enqueue(new TextEncoder().encode(big.slice(0, 1000)));
            c.close();
          },
        }));
      case "/stall":
        return new Response(new ReadableStream({
          start(c) {
            c.enqueue(new TextEncoder().encode("{"));
            gone.then(() => {
              try {
                c.close();
              } catch {
                // already cancelled by the asker going away
              }
            });
          },
        }));
      case "/silent":
        return gone.then(() => new Response(null, { status: 500 }));
    }
    return new Response("not found", { status: 404 });
  });
  return { base: `http://127.0.0.1:${server.addr.port}`, server };
}

async function failureOf(ask: () => Promise<unknown>): Promise<OutsideError> {
  try {
    await ask();
  } catch (e) {
    if (e instanceof OutsideError) return e;
    throw e;
  }
  throw new Error("answered");
}

Deno.test({
  name: "an answer comes back with its status, text and JSON, and every other outcome is one error naming the service",
  // A request cut off at its limit may leave its connection to the runtime's pool a moment longer.
  sanitizeResources: false,
  sanitizeOps: false,
  fn: async () => {
    const { base, server } = startService();
    try {
      const answers: [string, number, boolean, unknown, string | null][] = [
        ["/json", 200, true, { items: [1, 2] }, '{"items":[1,2]}'],
        ["/refused", 401, false, { message: "no" }, '{"message":"no"}'],
        ["/page", 503, false, undefined, "<html>down</html>"],
        ["/empty", 204, true, undefined, ""],
        ["/latin1", 200, true, undefined, null],
      ];
      for (const [path, status, ok, json, text] of answers) {
        const a = await outsideFetch("course-content service", base + path, { maxBytes: 1024 });
        check(a.status === status && a.ok === ok, `${path}: ${a.status}`);
        check(JSON.stringify(a.json) === JSON.stringify(json) && a.text === text, `${path}: ${a.text}`);
      }

      const closed = Deno.listen({ hostname: "127.0.0.1", port: 0 });
      const closedBase = `http://127.0.0.1:${(closed.addr as Deno.NetAddr).port}`;
      closed.close();
      const never = (() => new Promise<Response>(() => {})) as typeof fetch;
      const oddStatus = (() =>
        Promise.resolve({ status: 99, headers: new Headers(), body: null } as unknown as Response)) as typeof fetch;
      const failures: [string, () => Promise<unknown>, OutsideFailure, string][] = [
        ["larger than the cap by its length", () => outsideFetch("course-content service", `${base}/big`, { maxBytes: 1024 }),
          "too large", "course-content service: the answer is larger than the cap"],
        ["larger than the cap in chunks", () => outsideFetch("course-content service", `${base}/big-chunked`, { maxBytes: 1024 }),
          "too large", "course-content service: the answer is larger than the cap"],
        // only the limit ends these: the service never finishes
        ["a body that never ends", () => outsideFetch("course-content service", `${base}/stall`, { timeoutMs: 300 }),
          "timed out", "course-content service: no whole answer in time"],
        ["no answer at all", () => outsideFetch("course-content service", `${base}/silent`, { timeoutMs: 300 }),
          "timed out", "course-content service: no whole answer in time"],
        ["a fetch that does not heed the abort", () => outsideFetch("sign-in service", `${base}/json`, { timeoutMs: 300, fetch: never }),
          "timed out", "sign-in service: no whole answer in time"],
        ["nothing listening", () => outsideFetch("quotes service", `${closedBase}/json`), "unreachable", "quotes service: cannot connect"],
        ["a status no service answers", () => outsideFetch("exchange", `${base}/json`, { fetch: oddStatus }),
          "invalid status", "exchange: an invalid status 99"],
      ];
      for (const [what, ask, failure, message] of failures) {
        const e = await failureOf(ask);
        check(e.failure === failure && e.message.startsWith(message), `${what}: ${e.failure} ${e.message}`);
      }
    } finally {
      await server.shutdown();
    }
  },
});
