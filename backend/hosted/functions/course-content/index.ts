// The server function "course-content" on the hosted service: forwards to the outside service with the key of
// the function's secrets, as the local gateway does (see ../_shared/forwarding.ts).
import { handleForwarding } from "../_shared/forwarding.ts";
import { serveHandler } from "../_shared/server_function.ts";

serveHandler((request, remote) => handleForwarding("course-content", request, remote));
