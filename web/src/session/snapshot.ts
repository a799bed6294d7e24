import type { Cursor, Document } from "../app/types";
import { isEncodingId } from "../documents/encoding";
import { isRecord, parseStoredJson } from "../util/json";

// The snapshot's form in the preference `session`: what the next start reopens when the
// session database has nothing readable. Texts are kept within fixed limits, so the
// preference stays small.

/** The one version this form has. */
export const SESSION_VERSION = 1;
/** An unsaved text longer than this (UTF-16 units) is left out. */
export const SESSION_DOC_MAX = 204_800;
/** What all kept texts together may take, spent in tab order. */
export const SESSION_BUDGET = 1_048_576;

/** What every stored form of a tab keeps of its document. */
export type TabFields = Pick<Document, "name" | "path" | "mode" | "encoding" | "eol" | "viewMode" | "auto">;

/** The stored fields of `doc`. */
export function tabFields(doc: Document): TabFields {
  const { name, path, mode, encoding, eol, viewMode, auto } = doc;
  return { name, path, mode, encoding, eol, viewMode, auto };
}

/**
 * The stored fields of a tab record, or null when it lacks what a tab needs: a text name, a
 * path that is null or a text, and a text (`text`, a text when present) when it has no path.
 * Other fields fall back: an unknown encoding reads as UTF-8, and so on.
 */
export function readTabFields(value: Record<string, unknown>): TabFields | null {
  const { name, path, text } = value;
  if (typeof name !== "string") return null;
  if (path !== null && typeof path !== "string") return null;
  if (text !== undefined && typeof text !== "string") return null;
  if (path === null && typeof text !== "string") return null;
  return {
    name,
    path,
    mode: value.mode === "markdown" ? "markdown" : "plain",
    // Not one of the five: the text was stored by something else; read it as UTF-8.
    encoding: isEncodingId(value.encoding) ? value.encoding : "utf-8",
    eol: value.eol === "crlf" ? "crlf" : "lf",
    viewMode: value.viewMode === "preview" || value.viewMode === "split" ? value.viewMode : "edit",
    auto: value.auto === true,
  };
}

/** One tab of a snapshot. Only a tab without a file carries its text. */
export interface SessionDocEntry extends TabFields {
  /** 1-based; the active tab's caret, {1, 1} for the others. */
  cursor: Cursor;
  text?: string;
}

export interface SessionSnapshot {
  version: typeof SESSION_VERSION;
  /** Index in `docs` of the active tab; 0 when it was not kept. */
  activeIndex: number;
  /** Unsaved documents left out for their size. */
  dropped: number;
  docs: SessionDocEntry[];
}

/** The snapshot of no documents, written when the last tab closes. */
export const EMPTY_SESSION_JSON = JSON.stringify({ version: SESSION_VERSION, activeIndex: 0, dropped: 0, docs: [] });

const FIRST: Cursor = { line: 1, col: 1 };

function cursorOf(value: Cursor): Cursor {
  const line = Math.round(value.line);
  const col = Math.round(value.col);
  return { line: line >= 1 ? line : 1, col: col >= 1 ? col : 1 };
}

/**
 * The snapshot of the open tabs, in tab order, with the limits applied: an unsaved text
 * over {@link SESSION_DOC_MAX}, or over what is left of {@link SESSION_BUDGET}, is left out
 * and counted in `dropped`. A tab with a file never stores its text.
 */
export function buildSession(docs: readonly Document[], activeId: number, cursor: Cursor): { json: string; dropped: number } {
  let budget = SESSION_BUDGET;
  let dropped = 0;
  let activeIndex = -1;
  const kept: SessionDocEntry[] = [];
  for (const doc of docs) {
    const entry: SessionDocEntry = {
      ...tabFields(doc),
      cursor: doc.id === activeId ? cursorOf(cursor) : { ...FIRST },
    };
    if (doc.path === null) {
      const length = doc.text.length;
      if (length > SESSION_DOC_MAX || length > budget) {
        dropped++;
        continue;
      }
      budget -= length;
      entry.text = doc.text;
    }
    if (doc.id === activeId) activeIndex = kept.length;
    kept.push(entry);
  }
  const snapshot: SessionSnapshot = { version: SESSION_VERSION, activeIndex: Math.max(0, activeIndex), dropped, docs: kept };
  return { json: JSON.stringify(snapshot), dropped };
}

/**
 * One stored tab, or null when it lacks what a tab needs (a text name, a path that is null
 * or a text, a cursor with numbers, and a text when it has no path). Other fields fall back:
 * an unknown encoding reads as UTF-8, and so on.
 */
export function parseSessionDoc(value: unknown): SessionDocEntry | null {
  if (!isRecord(value)) return null;
  const { cursor, text } = value;
  if (!isRecord(cursor) || typeof cursor.line !== "number" || typeof cursor.col !== "number") return null;
  const fields = readTabFields(value);
  if (!fields) return null;
  const entry: SessionDocEntry = {
    ...fields,
    cursor: cursorOf({ line: Number.isFinite(cursor.line) ? cursor.line : 1, col: Number.isFinite(cursor.col) ? cursor.col : 1 }),
  };
  if (typeof text === "string") entry.text = text;
  return entry;
}

function roundedOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.round(value) : fallback;
}

/**
 * The snapshot stored under `session`, or null for no text, text that is not JSON, not an
 * object, another version or no `docs` list. Tabs that do not parse are left out; the
 * active index is clamped to the tabs that remain.
 */
export function parseSession(text: string | null | undefined): SessionSnapshot | null {
  const parsed = parseStoredJson(text);
  if (!isRecord(parsed) || parsed.version !== SESSION_VERSION || !Array.isArray(parsed.docs)) return null;
  const docs = parsed.docs.map(parseSessionDoc).filter((d): d is SessionDocEntry => d !== null);
  const activeIndex = docs.length === 0 ? 0 : Math.min(Math.max(roundedOr(parsed.activeIndex, 0), 0), docs.length - 1);
  return { version: SESSION_VERSION, activeIndex, dropped: Math.max(0, roundedOr(parsed.dropped, 0)), docs };
}
