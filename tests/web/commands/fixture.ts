import { history, redo, selectAll, undo } from "@codemirror/commands";
import { EditorSelection, EditorState, type StateCommand, type Transaction } from "@codemirror/state";
import type { Document } from "../../../web/src/app/types";
import {
  deleteMainSelection,
  insertSnippet,
  replaceMainSelection,
  runOnView,
  toggleLinePrefix,
  wrapSelection,
  type CommandEditor,
  type CommandHost,
  type FormDialog,
  type PageClipboard,
} from "../../../web/src/commands";
import type { FormOptions } from "../../../web/src/shell/dialogs";

/// CodeMirror-style markup: "|" is the caret; "<" and ">" around a range
/// select it (anchor at "<"). A ">" with no "<" before it is text, so quote
/// markers can be written plainly.
export function parseMarkup(markup: string): { doc: string; selection: EditorSelection } {
  const caret = markup.indexOf("|");
  if (caret >= 0) return { doc: markup.slice(0, caret) + markup.slice(caret + 1), selection: EditorSelection.single(caret) };
  const open = markup.indexOf("<");
  const close = open < 0 ? -1 : markup.indexOf(">", open);
  if (close < 0) throw new Error(`no selection in ${JSON.stringify(markup)}`);
  const doc = markup.slice(0, open) + markup.slice(open + 1, close) + markup.slice(close + 1);
  return { doc, selection: EditorSelection.single(open, close - 1) };
}

export function stateMarkup(state: EditorState): string {
  const { from, to, empty } = state.selection.main;
  const text = state.doc.toString();
  if (empty) return text.slice(0, from) + "|" + text.slice(from);
  return text.slice(0, from) + "<" + text.slice(from, to) + ">" + text.slice(to);
}

/// A stand-in for the editor host: one `EditorState` with an undo history,
/// running the same state commands the host runs on its view.
export class StateEditor implements CommandEditor {
  state: EditorState;
  focused = false;
  searchOpened = false;
  gotoLineOpened = false;

  constructor(markup: string, readonly editable = true) {
    this.state = this.fresh(markup);
  }

  private fresh(markup: string): EditorState {
    const { doc, selection } = parseMarkup(markup);
    return EditorState.create({ doc, selection, extensions: [history(), EditorState.readOnly.of(!this.editable)] });
  }

  dispatch(tr: Transaction): void {
    this.state = tr.state;
  }

  focus(): void {
    this.focused = true;
  }

  private run(command: StateCommand): void {
    runOnView(this, command);
  }

  undo() { this.run(undo); }
  redo() { this.run(redo); }
  selectAll() { this.run(selectAll); }
  getSelection() { const { from, to } = this.state.selection.main; return this.state.sliceDoc(from, to); }
  getValue() { return this.state.doc.toString(); }
  setValue(text: string, options?: { undoable?: boolean }) {
    if (!options?.undoable) {
      this.state = this.fresh(text + "|");
      return;
    }
    this.state = this.fresh(this.getValue() + "|");
    this.dispatch(this.state.update({ changes: { from: 0, to: this.state.doc.length, insert: text } }));
  }
  insertText(text: string) { if (this.editable) this.run(replaceMainSelection(text)); }
  deleteSelection() { this.run(deleteMainSelection); }
  toggleLinePrefix(pattern: RegExp, prefix: string) { this.run(toggleLinePrefix(pattern, prefix)); }
  wrapSelection(before: string, after: string) { this.run(wrapSelection(before, after)); }
  insertSnippet(text: string, caret: number) { this.run(insertSnippet(text, caret)); }
  openSearch() { this.searchOpened = true; }
  promptGotoLine() { this.gotoLineOpened = true; }
}

export class FakeClipboard implements PageClipboard {
  constructor(public text = "", public refuse = false) {}
  async readText(): Promise<string> {
    if (this.refuse) throw new Error("refused");
    return this.text;
  }
  async writeText(text: string): Promise<void> {
    if (this.refuse) throw new Error("refused");
    this.text = text;
  }
}

export function makeDoc(id: number, text: string, auto = false): Document {
  return {
    id, name: `doc${id}.md`, path: null, mode: "markdown", encoding: "utf-8", eol: "lf",
    text, savedText: text, viewMode: "split", auto, lossy: false,
  };
}

/// An App stand-in: documents, the active id and the editor showing the active one.
export class FakeHost implements CommandHost<StateEditor> {
  readonly state: { docs: Document[]; activeId: number; cursor: { line: number; col: number } };
  renders = 0;
  synced: number[] = [];
  /// The last form the commands opened.
  form: FormOptions | null = null;
  readonly dialog: FormDialog = (options) => {
    this.form = options;
  };

  constructor(readonly editor: StateEditor, docs: Document[], activeId: number) {
    this.state = { docs, activeId, cursor: { line: 1, col: 1 } };
  }

  resolveDoc(id?: number | null): Document {
    const wanted = id ?? this.state.activeId;
    const doc = this.state.docs.find((d) => d.id === wanted);
    if (doc) return doc;
    throw new Error(id == null ? "No active document" : `No document with id ${id}`);
  }

  syncAutoMode(doc: Document): void {
    this.synced.push(doc.id);
  }

  renderText(): void {
    this.renders++;
  }

  /// Confirms the open form with its fields as filled in, `changes` typed over them.
  confirm(changes: Record<string, string>): void {
    const form = this.form;
    if (!form) throw new Error("no form open");
    form.onConfirm({ ...Object.fromEntries(form.fields.map((f) => [f.key, f.value])), ...changes });
  }
}

/// A host with one active document shown in the editor; with `open` false no
/// document is open and the editor is read-only, as the App leaves it then.
export function hostFor(markup: string, open = true): FakeHost {
  const editor = new StateEditor(markup, open);
  return open ? new FakeHost(editor, [makeDoc(1, editor.getValue())], 1) : new FakeHost(editor, [], 0);
}
