// The server function "market-stream" on the hosted service: relays the quotes service's trade stream
// with the key of the function's secrets, as the local gateway does (see ../_shared/market_stream.ts).
import { handleMarketStream } from "../_shared/market_stream.ts";
import { serveHandler } from "../_shared/server_function.ts";

serveHandler((request, remote) => handleMarketStream(request, remote));
