import type { Document } from "../app/types";

/** Whether a document has changes that no read or save has seen: its text differs from `savedText`. */
export function isDirty(doc: Document): boolean {
  return doc.text !== doc.savedText;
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
