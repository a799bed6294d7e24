import type { DocMode } from "../app/types";
import { ENCODINGS, type EncodingId } from "../documents/encoding";
import type { Eol } from "../documents/encoding-eol";
import { isRecord } from "../util/json";

/// The port the page always asks for, and the one written into every link, page and answer.
export const LAN_PORT = 47200;
/// The longest document text either way, in UTF-16 code units (6 MiB).
export const LAN_TEXT_MAX_CHARS = 6_291_456;
/// The longest inbox body read at all, in UTF-16 code units.
export const LAN_BODY_MAX_CHARS = 12_582_912;
/// Names are cut to this many UTF-16 code units.
export const LAN_NAME_MAX_CHARS = 200;
/// The sender's kind is cut to this many UTF-16 code units.
export const LAN_FROM_MAX_CHARS = 64;
/// The name of a document sent without one.
export const LAN_DEFAULT_NAME = "untitled.txt";

/// One document as it travels between the phone and the computer, both ways.
export interface LanPayload {
  name: string;
  text: string;
  encoding: EncodingId;
  eol: Eol;
  mode: DocMode;
  /// The sender's platform kind, when it said.
  from?: string;
}

/// Why an inbox body was not taken: over the size limits, not JSON, not a document, no text.
export type LanFailureReason = "tooLarge" | "json" | "shape" | "empty";

export type LanPayloadResult = { ok: true; payload: LanPayload } | { ok: false; reason: LanFailureReason };

/// Reads a parsed value as a `LanPayload`: every field but `text` falls back to its default.
export function validateLanPayload(value: unknown): LanPayloadResult {
  if (!isRecord(value)) return { ok: false, reason: "shape" };
  const { text } = value;
  if (typeof text !== "string") return { ok: false, reason: "shape" };
  if (text === "") return { ok: false, reason: "empty" };
  if (text.length > LAN_TEXT_MAX_CHARS) return { ok: false, reason: "tooLarge" };
  const name = typeof value.name === "string" ? value.name.trim().slice(0, LAN_NAME_MAX_CHARS) : "";
  const encoding = (ENCODINGS as readonly unknown[]).includes(value.encoding) ? (value.encoding as EncodingId) : "utf-8";
  const payload: LanPayload = {
    name: name === "" ? LAN_DEFAULT_NAME : name,
    text,
    encoding,
    eol: value.eol === "crlf" ? "crlf" : "lf",
    mode: value.mode === "markdown" ? "markdown" : "plain",
  };
  const from = typeof value.from === "string" ? value.from.trim().slice(0, LAN_FROM_MAX_CHARS) : "";
  if (from !== "") payload.from = from;
  return { ok: true, payload };
}

/// Reads an inbox body: too long, not JSON, or else by `validateLanPayload`.
export function parseInboxPayload(body: string): LanPayloadResult {
  if (body.length > LAN_BODY_MAX_CHARS) return { ok: false, reason: "tooLarge" };
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch {
    return { ok: false, reason: "json" };
  }
  return validateLanPayload(value);
}

/// The outbox route's answer: the waiting document, or the reason "empty".
export function outboxReply(payload: LanPayload | null): string {
  return JSON.stringify(payload ? { ok: true, payload } : { ok: false, reason: "empty" });
}
