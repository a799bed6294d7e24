import type { Document } from "../app/types";
import type { TextChange } from "../editor/types";
import { findLink, looksLikeMarkdown, MARKDOWN_HINTS } from "./document-mode";

// The look of a document whose mode follows its text, judged again after every key. Each
// mark of Markdown lies within one line, so only the lines an edit touched can gain one; a
// mark can be lost only on those lines too, and then only when no other line is known to
// carry one is the whole text read again, once typing pauses.

/** Texts up to this many characters are judged whole after every change: it costs microseconds. */
export const AUTO_MODE_WHOLE_CHARS = 65_536;

/** The pause after the last change before a longer text whose look is in doubt is judged whole: 300 ms. */
export const AUTO_MODE_SETTLE_MS = 300;

/** The look of the text a document held when it was last judged. */
interface Look {
  text: string;
  markdown: boolean;
  /** Start and end of a line that carries a mark; null for plain, or while that is not known. */
  witness: readonly [number, number] | null;
}

const looks = new WeakMap<Document, Look>();

/** Start of the line holding offset `at`. */
function lineStart(text: string, at: number): number {
  return at <= 0 ? 0 : text.lastIndexOf("\n", at - 1) + 1;
}

/** End of the line holding offset `at` (its line feed, or the end of the text). */
function lineEnd(text: string, at: number): number {
  const end = text.indexOf("\n", at);
  return end < 0 ? text.length : end;
}

/** Where a mark of Markdown begins in `text`, or -1. */
function findMark(text: string): number {
  for (const hint of MARKDOWN_HINTS) {
    if (hint instanceof RegExp) {
      const match = hint.exec(text);
      if (match) return match.index;
    }
  }
  return findLink(text);
}

/** Reads the whole text. */
function judgeWhole(text: string): Look {
  const at = text === "" ? -1 : findMark(text);
  return at < 0 ? { text, markdown: false, witness: null } : { text, markdown: true, witness: [lineStart(text, at), lineEnd(text, at)] };
}

/**
 * Whether a document's text (as it is now) looks like Markdown: true or false, or null when
 * that is in doubt until the whole text is read (`settleAutoLook`). `change` says what the
 * last edit changed in `previous`, the text before it; without them the whole text is judged.
 */
export function autoLook(doc: Document, change: TextChange | null = null, previous: string | null = null): boolean | null {
  const text = doc.text;
  const before = looks.get(doc);
  const fits =
    before !== undefined &&
    change !== null &&
    previous !== null &&
    // The look is that of the text the edit started from (the same string, as a rule).
    before.text === previous &&
    change.from >= 0 &&
    change.from <= change.to &&
    change.from <= change.removedTo &&
    change.removedTo <= before.text.length &&
    before.text.length - change.removedTo === text.length - change.to;
  if (!fits || text.length <= AUTO_MODE_WHOLE_CHARS) {
    const look = judgeWhole(text);
    looks.set(doc, look);
    return look.markdown;
  }
  // From the editor when it gives them: cutting them out of the text would join it whole first.
  const given = change.lines;
  const start = given ? given.from : lineStart(text, change.from);
  const end = given ? given.to : lineEnd(text, change.to);
  const lines = given ? given.text : text.slice(start, end);
  if (looksLikeMarkdown(lines)) {
    looks.set(doc, { text, markdown: true, witness: [start, end] });
    return true;
  }
  // No line had a mark before, and none of the changed lines has one now.
  if (!before.markdown) {
    looks.set(doc, { text, markdown: false, witness: null });
    return false;
  }
  const witness = before.witness && movedWitness(before.witness, change);
  looks.set(doc, { text, markdown: true, witness });
  return witness ? true : null;
}

/** Where a line that carried a mark stands after the change, or null when the change touched it. */
function movedWitness([start, end]: readonly [number, number], change: TextChange): readonly [number, number] | null {
  // Wholly before the change, line feed included: unchanged and in place.
  if (end < change.from) return [start, end];
  // Wholly after it, with the line feed before it: unchanged, moved by the change's growth.
  if (start > change.removedTo) {
    const shift = change.to - change.removedTo;
    return [start + shift, end + shift];
  }
  return null;
}

/** Judges the whole text of a document whose look `autoLook` left in doubt. */
export function settleAutoLook(doc: Document): boolean {
  const look = judgeWhole(doc.text);
  looks.set(doc, look);
  return look.markdown;
}
