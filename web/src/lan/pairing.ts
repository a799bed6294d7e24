import { LAN_PORT } from "./payload";
import { isRecord } from "../util/json";

/// How long a pairing code is accepted: 3 minutes.
export const PAIR_CODE_TTL_MS = 180_000;
/// Wrong tries after which the pairing window closes.
export const PAIR_CODE_MAX_ATTEMPTS = 5;
/// Draws at or above this are drawn again, so that every code is equally likely.
const PAIR_CODE_DRAW_LIMIT = 4_294_000_000;

/// The pairing window: the code a phone may exchange for the token, until it expires.
export interface PairCodeWindow {
  /// Six decimal digits.
  code: string;
  /// Milliseconds since 1970.
  expiresAt: number;
  /// Wrong tries so far.
  attempts: number;
}

/// What the phone needs to reach this computer.
export interface PairingTarget {
  host: string;
  port: number;
  token: string;
  name: string;
}

/// An unsigned 32-bit value from the page's cryptographic random source.
export function randomUint32(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0];
}

/// Six decimal digits, leading zeros kept, every code equally likely.
export function generatePairCode(draw: () => number = randomUint32): string {
  let value = draw();
  while (value >= PAIR_CODE_DRAW_LIMIT) value = draw();
  return String(value % 1_000_000).padStart(6, "0");
}

/// A fresh window with a new code, open for `PAIR_CODE_TTL_MS` from `now`.
export function openPairCodeWindow(now: number, draw?: () => number): PairCodeWindow {
  return { code: generatePairCode(draw), expiresAt: now + PAIR_CODE_TTL_MS, attempts: 0 };
}

/// Whether a window exists and has not expired at `now`.
export function pairCodeWindowOpen(window: PairCodeWindow | null, now: number): window is PairCodeWindow {
  return !!window && now <= window.expiresAt;
}

/// The trimmed text of the JSON field `code`, or null when the body is not JSON or it is no text.
export function parsePairCodeRequest(body: string): string | null {
  try {
    const value: unknown = JSON.parse(body);
    if (!isRecord(value)) return null;
    const code = value.code;
    return typeof code === "string" ? code.trim() : null;
  } catch {
    return null;
  }
}

/// Compares without an early exit, so the time taken does not tell how much of a guess matched.
export function equalConstantTime(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

/// A code try against the window: accepted, or the window as it stands after the wrong try (its
/// tries counted, even when expired; null once they reach the maximum).
export type PairCodeVerdict = { accepted: true } | { accepted: false; window: PairCodeWindow | null };

/// Judges the code in `body` at `now`. A right code keeps the window open for other phones.
export function checkPairCode(window: PairCodeWindow | null, body: string, now: number): PairCodeVerdict {
  const code = parsePairCodeRequest(body);
  if (window && code && now <= window.expiresAt && equalConstantTime(code, window.code)) return { accepted: true };
  if (!window) return { accepted: false, window: null };
  const attempts = window.attempts + 1;
  return { accepted: false, window: attempts >= PAIR_CODE_MAX_ATTEMPTS ? null : { ...window, attempts } };
}

/// The deep link into the phone application: quillbook://pair?v=1&h=…&p=…&t=…&n=….
export function buildPairingLink(target: PairingTarget): string {
  return [
    "quillbook://pair?v=1",
    "h=" + encodeURIComponent(target.host),
    "p=" + String(target.port),
    "t=" + target.token,
    "n=" + encodeURIComponent(target.name),
  ].join("&");
}

/// The pairing page's address, the text of the QR code.
export function pairPageUrl(target: Pick<PairingTarget, "host" | "port" | "token">): string {
  return `http://${target.host}:${target.port}/pair/${target.token}`;
}

/// Dot-separated labels of ASCII letters and digits, "-" inside a label.
export const HOST_PATTERN = /^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)*$/i;
const HOST_MAX_CHARS = 253;

/// A host with an optional ":port" (47200 without one), or null when either is not valid.
export function parseHostPort(text: string): { host: string; port: number } | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  let host = trimmed;
  let port = LAN_PORT;
  const colon = trimmed.lastIndexOf(":");
  if (colon > 0 && /^[0-9]+$/.test(trimmed.slice(colon + 1))) {
    host = trimmed.slice(0, colon).trim();
    port = Number(trimmed.slice(colon + 1));
  }
  if (host.length > HOST_MAX_CHARS || !HOST_PATTERN.test(host)) return null;
  if (!Number.isInteger(port) || port < 1 || port > 65535) return null;
  return { host, port };
}
