import { EditorSelection, EditorState, type Extension, type StateCommand, type TransactionSpec } from "@codemirror/state";

/**
 * A state from text with its selection marked: "|" is a caret, "<" and ">" the
 * anchor and head of a range (either order in the text).
 */
export function stateOf(markup: string, extensions: Extension = []): EditorState {
  let text = "";
  const marks: Record<string, number> = {};
  for (const ch of markup) {
    if (ch === "|" || ch === "<" || ch === ">") marks[ch] = text.length;
    else text += ch;
  }
  const selection =
    marks["|"] !== undefined
      ? EditorSelection.cursor(marks["|"])
      : marks["<"] !== undefined && marks[">"] !== undefined
        ? EditorSelection.range(marks["<"], marks[">"])
        : EditorSelection.cursor(0);
  return EditorState.create({ doc: text, selection: EditorSelection.create([selection]), extensions });
}

/** The state's text with its main selection marked as `stateOf` reads it. */
export function markupOf(state: EditorState): string {
  const { anchor, head } = state.selection.main;
  const text = state.doc.toString();
  if (anchor === head) return text.slice(0, head) + "|" + text.slice(head);
  const marks = [
    [anchor, "<"],
    [head, ">"],
  ].sort((a, b) => (b[0] as number) - (a[0] as number)) as [number, string][];
  let out = text;
  for (const [pos, mark] of marks) out = out.slice(0, pos) + mark + out.slice(pos);
  return out;
}

/** The markup after applying a transaction spec to the state of `markup`. */
export function applied(markup: string, spec: (state: EditorState) => TransactionSpec): string {
  const state = stateOf(markup);
  return markupOf(state.update(spec(state)).state);
}

/** The markup after running `command` on the state of `markup`. */
export function ran(markup: string, command: StateCommand): string {
  let state = stateOf(markup);
  command({ state, dispatch: (tr) => (state = tr.state) });
  return markupOf(state);
}
