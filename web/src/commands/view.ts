import type { EditorState, StateCommand, Transaction } from "@codemirror/state";

/// What running a command needs of an editor view: CodeMirror's `EditorView`
/// has all three, and a test can stand in with a plain object.
export interface CommandView {
  readonly state: EditorState;
  dispatch(transaction: Transaction): void;
  focus(): void;
}

/// Run `command` on the view and focus it afterwards, as the editor host's
/// editing operations do (a tool bar press must leave the caret visible and
/// typing going on where the command put it). Answers what the command answered.
export function runOnView(view: CommandView, command: StateCommand): boolean {
  const done = command({ state: view.state, dispatch: (tr) => view.dispatch(tr) });
  view.focus();
  return done;
}
