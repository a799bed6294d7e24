import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";

/** `value` as a whole number within `min`..`max`; NaN gives `min`. */
export function clampNumber(value: number, min: number, max: number): number {
  if (Number.isNaN(value)) return min;
  return Math.min(max, Math.max(min, Math.trunc(value)));
}

/** A selection from `a` (anchor) to `b` (head): `a` within the document, `b` not before `a`. */
export function clampedRange(state: EditorState, a: number, b: number): { anchor: number; head: number } {
  const length = state.doc.length;
  const anchor = clampNumber(a, 0, length);
  return { anchor, head: clampNumber(b, anchor, length) };
}

/** Replaces the main selection by `text`, the caret after it. */
export function insertAtSelection(state: EditorState, text: string): TransactionSpec {
  const { from, to } = state.selection.main;
  return {
    changes: { from, to, insert: text },
    selection: { anchor: from + text.length },
    scrollIntoView: true,
    userEvent: "input",
  };
}

/** Replaces lines `first`..`last` (1-based, clamped to the document) by `text`; the selection follows the change. */
export function replaceLinesSpec(state: EditorState, first: number, last: number, text: string): TransactionSpec {
  const lines = state.doc.lines;
  const a = clampNumber(first, 1, lines);
  const b = clampNumber(last, a, lines);
  return { changes: { from: state.doc.line(a).from, to: state.doc.line(b).to, insert: text } };
}

/** One multiple selection of the given pairs, each clamped like a single range; null for no pairs. */
export function rangesSelection(state: EditorState, pairs: readonly (readonly [number, number])[]): EditorSelection | null {
  if (!pairs.length) return null;
  return EditorSelection.create(
    pairs.map(([a, b]) => {
      const { anchor, head } = clampedRange(state, a, b);
      return EditorSelection.range(anchor, head);
    }),
  );
}

/**
 * The smallest change turning `from` into `to`: the common start and end are
 * kept, so the caret and anything else mapped through it keep their place.
 */
export function minimalChange(from: string, to: string): { from: number; to: number; insert: string } {
  const max = Math.min(from.length, to.length);
  let start = 0;
  while (start < max && from.charCodeAt(start) === to.charCodeAt(start)) start++;
  let end = 0;
  while (end < max - start && from.charCodeAt(from.length - 1 - end) === to.charCodeAt(to.length - 1 - end)) end++;
  return { from: start, to: from.length - end, insert: to.slice(start, to.length - end) };
}
