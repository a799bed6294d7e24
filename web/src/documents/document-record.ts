import type { Document } from "../app/types";

/** The answer of `isDirty` for the text and saved text a document held when it was asked. */
interface DirtyAnswer {
  text: string;
  savedText: string;
  dirty: boolean;
}

const dirtyAnswers = new WeakMap<Document, DirtyAnswer>();

/**
 * Whether a document has changes that no read or save has seen: its text differs from
 * `savedText` (a text typed back to the saved one is not modified). The tab bar asks this of
 * every tab after every key: texts of different lengths differ at once, and the answer for
 * equal lengths is kept for as long as the document holds the same two strings, so a tab
 * whose text did not change is never compared again.
 */
export function isDirty(doc: Document): boolean {
  const { text, savedText } = doc;
  if (text.length !== savedText.length) return true;
  const known = dirtyAnswers.get(doc);
  // The same strings as last time: the engine compares them by identity first.
  if (known && known.text === text && known.savedText === savedText) return known.dirty;
  const dirty = text !== savedText;
  dirtyAnswers.set(doc, { text, savedText, dirty });
  return dirty;
}

/**
 * Whether a save that asks nobody (auto-save, the saves of a quit, save-all, the MCP tool
 * `save_document`) may write the document. Not for a `lossy` one: its file held bytes
 * that the text no longer carries, and only the user may agree to lose them.
 */
export function canSaveSilently(doc: Document): boolean {
  return !doc.lossy;
}

/**
 * A copy of `list` with the element at `from` moved to `to` (the index after taking it
 * out, clamped to the list). A `from` outside the list gives an unchanged copy.
 */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const copy = list.slice();
  if (!Number.isInteger(from) || from < 0 || from >= copy.length) return copy;
  const target = Math.min(Math.max(Math.trunc(to) || 0, 0), copy.length - 1);
  if (target === from) return copy;
  const [item] = copy.splice(from, 1);
  copy.splice(target, 0, item as T);
  return copy;
}
