import { EditorSelection, type StateCommand } from "@codemirror/state";

// Every command here acts on the main selection only, as the tool bar and the
// MCP tools expect, and refuses (answers false) on a read-only state, as
// CodeMirror's own editing commands do: with no document open the editor is
// read-only and an edit would land in no document.

/// A copy of `pattern` that matches only at the position it is started at, so
/// a pattern without "^" still tests the start of the line alone, and a "g"
/// flag on the caller's object cannot carry `lastIndex` from one call to the next.
function anchored(pattern: RegExp): RegExp {
  return new RegExp(pattern.source, pattern.flags.replace(/[gy]/g, "") + "y");
}

/// Toggle a line marker on the line holding the main selection's start.
/// `pattern` recognises the markers of the same kind ("* ", "- ", "+ " for
/// bullets); the one found is removed when it equals `prefix` and replaced by
/// `prefix` otherwise, so pressing a button twice restores the line. The
/// selection becomes a caret that keeps its place in the text, never before
/// the line's start.
export function toggleLinePrefix(pattern: RegExp, prefix: string): StateCommand {
  return ({ state, dispatch }) => {
    if (state.readOnly) return false;
    const from = state.selection.main.from;
    const line = state.doc.lineAt(from);
    const current = anchored(pattern).exec(line.text)?.[0] ?? "";
    const removing = current === prefix;
    const insert = removing ? "" : prefix;
    const caret = Math.max(line.from, from + insert.length - current.length);
    dispatch(
      state.update({
        changes: { from: line.from, to: line.from + current.length, insert },
        selection: EditorSelection.cursor(caret),
        scrollIntoView: true,
        userEvent: removing ? "delete" : "input",
      }),
    );
    return true;
  };
}

/// Put `before` and `after` around the main selection and keep the formerly
/// selected text selected between them; an empty selection leaves the caret
/// between the markers.
export function wrapSelection(before: string, after: string): StateCommand {
  return ({ state, dispatch }) => {
    if (state.readOnly) return false;
    const { from, to } = state.selection.main;
    const inner = from + before.length;
    dispatch(
      state.update({
        changes: [
          { from, insert: before },
          { from: to, insert: after },
        ],
        selection: EditorSelection.range(inner, inner + (to - from)),
        scrollIntoView: true,
        userEvent: "input",
      }),
    );
    return true;
  };
}

/// Replace the main selection by `text` and put the caret `caret` code units
/// into it (clamped to the text).
export function insertSnippet(text: string, caret: number): StateCommand {
  return ({ state, dispatch }) => {
    if (state.readOnly) return false;
    const { from, to } = state.selection.main;
    const offset = Math.min(Math.max(Number.isFinite(caret) ? Math.trunc(caret) : 0, 0), text.length);
    dispatch(
      state.update({
        changes: { from, to, insert: text },
        selection: EditorSelection.cursor(from + offset),
        scrollIntoView: true,
        userEvent: "input",
      }),
    );
    return true;
  };
}

/// Replace the main selection by `text` with the caret after it.
export function replaceMainSelection(text: string): StateCommand {
  return insertSnippet(text, text.length);
}

/// Delete the main selection; nothing to do (false) when it is empty.
export const deleteMainSelection: StateCommand = ({ state, dispatch }) => {
  if (state.readOnly) return false;
  const { from, to } = state.selection.main;
  if (from === to) return false;
  dispatch(
    state.update({
      changes: { from, to },
      selection: EditorSelection.cursor(from),
      scrollIntoView: true,
      userEvent: "delete.selection",
    }),
  );
  return true;
};
