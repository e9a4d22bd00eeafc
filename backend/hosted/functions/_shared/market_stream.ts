// The server function market-stream on the hosted service, as the local gateway runs it: a web
// socket that relays the quotes service's trade stream to the signed-in members who watch, through
// one upstream connection (per running instance of the function) that holds the server's token
// (SANDBOX_QUOTES_WS_URL and SANDBOX_QUOTES_TOKEN of the function's secrets). A watcher speaks the
// service's own protocol ({"type":"subscribe","symbol":S}, and "unsubscribe"); the relay subscribes
// upstream to the union of the watchers' symbols and hands each watcher only the trades of its
// symbols. The upstream connection opens with the first watcher, is retried every 5 s while anyone
// watches, and closes with the last; when an open one is lost, the watchers' sockets close too.
import { failure, type Json, type Settings, settingsFromEnv, verifiedClaims } from "./server_function.ts";
import { isMember, noCredentials, number, type Outside, outsideBase, setting, throttle } from "./forwarding.ts";

const MAX_SYMBOLS_PER_WATCHER = 100;
const MAX_WATCHER_MESSAGE = 4096;
const MAX_QUEUED_BYTES = 4 * 1024 * 1024;
const RECONNECT_MS = 5000;
const SYMBOL = /^[A-Za-z0-9:._-]{1,40}$/;

interface Watcher {
  socket: WebSocket;
  symbols: Set<string>;
}

const watchers = new Set<Watcher>();
const symbols = new Map<string, number>(); // watchers per symbol
let upstream: WebSocket | null = null;
let upstreamOpen = false;
let retry: ReturnType<typeof setTimeout> | null = null;
let settingsOfStream: { address: string; token: string; maxBytes: number } | null = null;

function subscription(type: string, symbol: string): string {
  return JSON.stringify({ symbol, type }); // the key order the gateway writes
}

function toUpstream(frame: string): void {
  if (upstream && upstreamOpen) upstream.send(frame);
}

function send(watcher: Watcher, text: string): void {
  if (watcher.socket.readyState !== WebSocket.OPEN) return;
  // A watcher that cannot keep up is dropped.
  if (watcher.socket.bufferedAmount > MAX_QUEUED_BYTES) {
    watcher.socket.close();
    return;
  }
  watcher.socket.send(text);
}

function subscribe(watcher: Watcher, symbol: string): void {
  if (watcher.symbols.has(symbol)) return;
  if (watcher.symbols.size >= MAX_SYMBOLS_PER_WATCHER) {
    send(watcher, JSON.stringify({ msg: "Too many symbols on one connection", type: "error" }));
    return;
  }
  watcher.symbols.add(symbol);
  const n = (symbols.get(symbol) ?? 0) + 1;
  symbols.set(symbol, n);
  if (n === 1) toUpstream(subscription("subscribe", symbol));
  ensureUpstream();
}

function unsubscribe(watcher: Watcher, symbol: string): void {
  if (!watcher.symbols.delete(symbol)) return;
  const n = (symbols.get(symbol) ?? 1) - 1;
  if (n === 0) {
    symbols.delete(symbol);
    toUpstream(subscription("unsubscribe", symbol));
  } else {
    symbols.set(symbol, n);
  }
}

function leave(watcher: Watcher): void {
  if (!watchers.delete(watcher)) return;
  if (watchers.size > 0) {
    for (const symbol of [...watcher.symbols]) unsubscribe(watcher, symbol);
    return;
  }
  // Nobody watches: the upstream connection ends rather than spend the service's quota, and its
  // subscriptions with it.
  watcher.symbols.clear();
  symbols.clear();
  if (retry !== null) clearTimeout(retry);
  retry = null;
  upstream?.close();
}

// Only the fields of a trade, of the types the service documents, go on.
function relay(text: string): void {
  let message: Json;
  try {
    message = JSON.parse(text) as Json;
  } catch {
    return;
  }
  if (!message || typeof message !== "object" || Array.isArray(message)) return;
  if (message.type === "error") {
    let msg = typeof message.msg === "string" ? message.msg : "unknown error";
    const token = settingsOfStream?.token ?? "";
    if (token) msg = msg.split(token).join("<token>");
    console.error(`[MARKET-STREAM] the quotes service reports: ${msg}`);
    const out = JSON.stringify({ msg, type: "error" });
    for (const w of watchers) send(w, out);
    return;
  }
  if (message.type !== "trade" || !Array.isArray(message.data)) return;
  const bySymbol = new Map<string, Record<string, Json>[]>();
  for (const trade of message.data) {
    if (!trade || typeof trade !== "object" || Array.isArray(trade)) continue;
    if (typeof trade.s !== "string" || typeof trade.p !== "number") continue;
    const kept: Record<string, Json> = { p: trade.p, s: trade.s };
    for (const key of ["t", "v"]) if (typeof trade[key] === "number") kept[key] = trade[key];
    const list = bySymbol.get(trade.s) ?? [];
    list.push(kept);
    bySymbol.set(trade.s, list);
  }
  if (bySymbol.size === 0) return;
  for (const w of watchers) {
    const data = [...w.symbols].sort().flatMap((symbol) => bySymbol.get(symbol) ?? []);
    if (data.length > 0) send(w, JSON.stringify({ data, type: "trade" }));
  }
}

function ensureUpstream(): void {
  if (upstream || retry !== null || watchers.size === 0 || !settingsOfStream) return;
  const { address, token, maxBytes } = settingsOfStream;
  const target = address + (new URL(address).pathname === "/" && !address.endsWith("/") ? "/" : "") +
    `?token=${encodeURIComponent(token)}`;
  const socket = new WebSocket(target);
  upstream = socket;
  socket.onopen = () => {
    upstreamOpen = true;
    console.error("[MARKET-STREAM] upstream connected");
    // a new connection starts from the whole set
    for (const symbol of symbols.keys()) socket.send(subscription("subscribe", symbol));
  };
  socket.onmessage = (event) => {
    const text = typeof event.data === "string" ? event.data : "";
    if (text.length > maxBytes) {
      console.error("[MARKET-STREAM] an upstream message passed the size cap");
      socket.close();
      return;
    }
    relay(text);
  };
  socket.onerror = () => {};
  socket.onclose = () => {
    const wasOpen = upstreamOpen;
    upstream = null;
    upstreamOpen = false;
    if (wasOpen) {
      console.error("[MARKET-STREAM] upstream closed");
      // The watchers see the loss as they would the service's own, and connect again.
      for (const w of [...watchers]) w.socket.close();
    } else {
      console.error("[MARKET-STREAM] cannot reach the quotes service");
    }
    if (watchers.size > 0) {
      retry = setTimeout(() => {
        retry = null;
        ensureUpstream();
      }, RECONNECT_MS);
    }
  };
}

export async function handleMarketStream(
  request: Request,
  remote = "",
  settings: Settings = settingsFromEnv(),
  outside: Outside = { env: (n) => Deno.env.get(n) },
): Promise<Response> {
  const front = noCredentials(request);
  if (front) return front;
  const claims = await verifiedClaims(settings, request);
  if (claims instanceof Response) return claims;
  if ((request.headers.get("upgrade") ?? "").toLowerCase() !== "websocket") {
    if (request.method !== "GET") return failure(405, "METHOD_NOT_ALLOWED", "Method not allowed");
    return failure(400, "BAD_REQUEST", "request isn't trying to upgrade to WebSocket.");
  }
  if (!isMember(claims)) {
    return failure(401, "SIGN_IN_REQUIRED", "The trading sandbox's market data needs a signed-in member");
  }
  const refused = throttle(claims, request, remote, outside);
  if (refused) return refused;
  const address = outsideBase(setting(outside, "SANDBOX_QUOTES_WS_URL"), true);
  const token = setting(outside, "SANDBOX_QUOTES_TOKEN");
  if (!address || !token) {
    return failure(503, "NOT_CONFIGURED", "The quotes service is not configured on this server");
  }
  settingsOfStream = {
    address,
    token,
    maxBytes: number(outside, "FORWARD_MAX_ANSWER_BYTES", 4 * 1024 * 1024, 1024, 64 * 1024 * 1024),
  };

  const { socket, response } = Deno.upgradeWebSocket(request, { idleTimeout: 90 });
  const watcher: Watcher = { socket, symbols: new Set() };
  socket.onopen = () => watchers.add(watcher);
  socket.onmessage = (event) => {
    const text = typeof event.data === "string" ? event.data : "";
    if (text.length > MAX_WATCHER_MESSAGE) {
      socket.close();
      return;
    }
    let message: Json;
    try {
      message = JSON.parse(text) as Json;
    } catch {
      return;
    }
    if (!message || typeof message !== "object" || Array.isArray(message)) return;
    const symbol = typeof message.symbol === "string" ? message.symbol : "";
    if (message.type === "subscribe" && SYMBOL.test(symbol)) subscribe(watcher, symbol);
    else if (message.type === "unsubscribe" && SYMBOL.test(symbol)) unsubscribe(watcher, symbol);
    // pings and anything else keep the socket alive and do nothing more
  };
  socket.onclose = () => leave(watcher);
  socket.onerror = () => {};
  return response;
}
