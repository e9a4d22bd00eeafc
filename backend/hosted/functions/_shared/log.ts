// The one log of the server functions, as the gateway's: every line passes through redaction first.
// Registered secrets, the values of fields and parameters named as secrets (tokens, keys, passwords,
// Authorization), bearer credentials and anything shaped like a JSON web token are replaced, so that
// none reaches the runtime's log by accident.

const REDACTED = "[redacted]";
const secrets = new Set<string>();
let sink: ((line: string) => void) | null = null;

const isNameChar = (c: string) => /^[A-Za-z0-9_-]$/.test(c);
// Where a bare value ends: as in query strings, form bodies, headers and JSON.
const endsBareValue = (c: string) => /^[\s&#"',;}\]]$/.test(c);

const SECRET_NAMES = new Set([
  "token", "access_token", "refresh_token", "token_hash", "apikey", "api_key", "x_api_key",
  "key", "password", "new_password", "secret", "jwt", "authorization",
]);

// A name merely ending like one counts only where it is a parameter or a JSON field: before a bare
// colon it may be a function's name heading a line ("get_user_token: ...").
function isSecretName(name: string, header: boolean): boolean {
  return SECRET_NAMES.has(name) ||
    (!header && ["_token", "_key", "apikey", "_password", "_secret"].some((s) => name.endsWith(s)));
}

function replaceSecrets(line: string): string {
  let out = line;
  for (const secret of secrets) out = out.split(secret).join(REDACTED);
  return out;
}

// NAME=VALUE, NAME: VALUE and "NAME": VALUE for a secret name: the value goes.
function replaceNamedValues(s: string): string {
  let out = "";
  let copied = 0;
  for (let i = 0; i < s.length; i++) {
    if (s[i] !== "=" && s[i] !== ":") continue;
    let nameEnd = i;
    while (nameEnd > 0 && s[nameEnd - 1] === " ") nameEnd--;
    const quoted = nameEnd > 0 && s[nameEnd - 1] === '"';
    if (quoted) nameEnd--;
    let nameStart = nameEnd;
    while (nameStart > 0 && isNameChar(s[nameStart - 1])) nameStart--;
    if (nameStart === nameEnd || nameStart < copied || (quoted && (nameStart === 0 || s[nameStart - 1] !== '"'))) continue;
    const name = s.slice(nameStart, nameEnd).replaceAll("-", "_").toLowerCase();
    if (!isSecretName(name, s[i] === ":" && !quoted)) continue;
    let valueStart = i + 1;
    while (valueStart < s.length && s[valueStart] === " ") valueStart++;
    if (valueStart >= s.length || s.startsWith("[redacted", valueStart)) continue;
    let valueEnd = valueStart;
    let replacement: string;
    if (s[valueStart] === '"') {
      valueEnd = valueStart + 1;
      while (valueEnd < s.length && s[valueEnd] !== '"') valueEnd += s[valueEnd] === "\\" ? 2 : 1;
      valueEnd = Math.min(valueEnd + 1, s.length);
      replacement = `"${REDACTED}"`;
    } else {
      while (valueEnd < s.length && !endsBareValue(s[valueEnd])) valueEnd++;
      // A header's scheme and its credentials: "Authorization: Bearer abc".
      if (name === "authorization" && s[valueEnd] === " ") {
        let next = valueEnd;
        while (next < s.length && s[next] === " ") next++;
        let credentialsEnd = next;
        while (credentialsEnd < s.length && !endsBareValue(s[credentialsEnd])) credentialsEnd++;
        if (credentialsEnd > next) valueEnd = credentialsEnd;
      }
      if (valueEnd === valueStart) continue;
      replacement = quoted ? `"${REDACTED}"` : REDACTED;
    }
    out += s.slice(copied, valueStart) + replacement;
    copied = valueEnd;
    i = valueEnd - 1;
  }
  return out + s.slice(copied);
}

// "Bearer CREDENTIALS" anywhere in a line.
function replaceBearer(s: string): string {
  return s.replace(/(?<![A-Za-z0-9_-])(bearer +)[A-Za-z0-9_.~+/=-]+/gi, `$1${REDACTED}`);
}

// Header and payload of a JWT both start with a base64url "{" ("eyJ").
function replaceJwts(s: string): string {
  return s.replace(/eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}(\.[A-Za-z0-9_-]*)?/g, "[redacted-token]");
}

export const Log = {
  print(line: string): void {
    const safe = Log.redact(line);
    if (sink) sink(safe);
    else console.error(safe);
  },

  line(emoji: string, tag: string, message: string): void {
    Log.print(`${emoji} ${tag} ${message}`);
  },

  // Secrets shorter than 8 characters are ignored: redacting them would mangle ordinary text.
  addSecret(secret: string): void {
    if (secret.length >= 8) secrets.add(secret);
  },

  removeSecret(secret: string): void {
    secrets.delete(secret);
  },

  redact(line: string): string {
    return replaceJwts(replaceBearer(replaceNamedValues(replaceSecrets(line))));
  },

  // Replaces where lines go (standard error by default); returns the previous sink. For tests.
  setSink(next: ((line: string) => void) | null): ((line: string) => void) | null {
    const previous = sink;
    sink = next;
    return previous;
  },
};
