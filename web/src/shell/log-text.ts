// Text forms of run-log entries: masking, details and the readable listing.

/// One entry of the run log.
export interface RunLogEntry {
  /// Time in milliseconds since 1970.
  t: number;
  level: LogLevel;
  /// The area the entry comes from ("app", "menu", "editor", "window", …).
  scope: string;
  message: string;
  detail?: string;
}

/// The four entry levels.
export type LogLevel = "error" | "warn" | "info" | "action";

/// The levels in their fixed order.
export const LOG_LEVELS: readonly LogLevel[] = ["error", "warn", "info", "action"];

/// The longest detail kept, in characters: 2000.
export const LOG_DETAIL_MAX = 2000;

/// What stands in for a masked token.
export const TOKEN_MASK = "<32位十六进制已打码>";

// A run of exactly 32 hexadecimal digits: the MCP and LAN tokens. The guards
// look at neighbouring hex digits rather than word boundaries, so that a token
// glued to a name ("tok_<token>", "id<token>") is masked too, while 31- and
// 33-digit runs (hashes, ids) are left alone.
const HEX_TOKEN = /(?<![0-9A-Fa-f])[0-9A-Fa-f]{32}(?![0-9A-Fa-f])/g;
// Token-bearing addresses: the MCP endpoint, the pairing page and the pairing
// link all carry the token as a path segment or the "t" parameter. Whatever
// stands there is masked, well-formed or not.
const TOKEN_PATH = /(\/(?:mcp|pair)\/)[^\s/?#"'<>]+/gi;
const PAIR_LINK_TOKEN = /(quillbook:\/\/pair\?(?:[^\s"'<>&]*&)*t=)[^\s"'<>&]+/gi;

/// `text` with every 32-digit hexadecimal token (either case) and every token
/// inside an endpoint address or pairing link replaced by `TOKEN_MASK`.
export function maskLogText(text: string): string {
  return text
    .replace(PAIR_LINK_TOKEN, (_, head: string) => head + TOKEN_MASK)
    .replace(TOKEN_PATH, (_, head: string) => head + TOKEN_MASK)
    .replace(HEX_TOKEN, TOKEN_MASK);
}

/// The text form of a detail value: null → "null", a text as it is, an error
/// its stack (or "name: message"), anything else its JSON text, or its plain
/// text form when it has none.
export function detailText(value: unknown): string {
  if (value === null) return "null";
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.stack || `${value.name}: ${value.message}`;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // Cycles and BigInts cannot be written as JSON; fall through to String.
  }
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

/// `detail` cut to `LOG_DETAIL_MAX` characters, followed by a note of its full length.
export function clipDetail(detail: string): string {
  if (detail.length <= LOG_DETAIL_MAX) return detail;
  return `${detail.slice(0, LOG_DETAIL_MAX)}…（已截断，原长 ${detail.length}）`;
}

const LEVEL_LABELS: Record<LogLevel, string> = { error: "ERROR", warn: "WARN ", info: "INFO ", action: "ACTION" };

const two = (n: number) => String(n).padStart(2, "0");

function localTime(t: number): string {
  const d = new Date(t);
  return (
    `${String(d.getFullYear()).padStart(4, "0")}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`
  );
}

/// The readable listing of `entries`: one block per entry, "local time LEVEL
/// [scope] message", and the detail on the next lines indented by four spaces.
export function formatLogEntries(entries: readonly RunLogEntry[]): string {
  return entries
    .map((e) => {
      const head = `${localTime(e.t)} ${LEVEL_LABELS[e.level]} [${e.scope}] ${e.message}`;
      return e.detail === undefined ? head : `${head}\n    ${e.detail.replace(/\n/g, "\n    ")}`;
    })
    .join("\n");
}
