import { basicSetup } from "codemirror";
import { indentLess, indentMore, redo, selectAll, undo } from "@codemirror/commands";
import { syntaxHighlighting, type LanguageDescription, type LanguageSupport } from "@codemirror/language";
import { gotoLine, openSearchPanel, search, searchKeymap } from "@codemirror/search";
import { Compartment, EditorState, Prec, type Extension, type StateCommand, type TransactionSpec } from "@codemirror/state";
import { EditorView, keymap, placeholder, type KeyBinding, type ViewUpdate } from "@codemirror/view";
import {
  clampedRange,
  clampNumber,
  insertAtSelection,
  minimalChange,
  rangesSelection,
  replaceLinesSpec,
} from "./edits";
import { insertSnippet, toggleLinePrefix, wrapSelection } from "../commands/text-commands";
import { docText } from "./doc-text";
import { languageForFile, loadMarkdownSupport, markdownSupport } from "./languages";
import { editorHighlightStyle, editorTheme } from "./theme";
import type {
  EditorContextMenuInfo,
  EditorCursor,
  EditorHooks,
  EditorLineInfo,
  EditorLineOffset,
  SetValueOptions,
  TextChange,
} from "./types";
import { visualViewportScroll } from "./viewport-scroll";
import { WrapHyphenOverlay, wrapHyphenTheme } from "./wrap-hyphen";

/** How far the caret may lie outside the scroller and still count as shown, in pixels. */
const CARET_SLACK_PX = 8;
/** The margin kept around the caret when it is scrolled into view, in pixels. */
const CARET_MARGIN_PX = 12;

/** The caret of a state: 1-based line, 1-based UTF-16 column of the main selection's head. */
export function cursorOf(state: EditorState): EditorCursor {
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  return { line: line.number, col: head - line.from + 1 };
}

/**
 * One range covering every change of an update: where it starts, where it ends before and
 * after, and the lines of the new text that hold it.
 */
export function changedRange(update: Pick<ViewUpdate, "changes" | "state">): TextChange {
  let from = -1;
  let removedTo = 0;
  let to = 0;
  update.changes.iterChangedRanges((fromA, toA, _fromB, toB) => {
    // Before the first change both texts agree, so its start is the same in both.
    if (from < 0) from = fromA;
    removedTo = toA;
    to = toB;
  });
  if (from < 0) from = removedTo = to = 0;
  const doc = update.state.doc;
  const first = doc.lineAt(from).from;
  const last = doc.lineAt(to).to;
  return { from, to, removedTo, lines: { from: first, to: last, text: doc.sliceString(first, last) } };
}

// A failed load (a missing chunk) leaves the document without highlighting.
function loadLanguage(description: LanguageDescription): Promise<LanguageSupport | null> {
  return description.load().catch(() => null);
}

/** Options of `EditorHost`. */
export interface EditorHostOptions {
  /**
   * Bindings that come before all of the editor's own, for the keys that the page
   * binds itself (its shortcuts). Defaults to none.
   */
  keymap?: readonly KeyBinding[];
}

/**
 * The page's one text editor, shared by all tabs: a CodeMirror view whose
 * configuration lives in compartments, so that switching documents, languages,
 * wrapping or editability never rebuilds it. Other modules change the text only
 * through its methods.
 */
export class EditorHost {
  /** The CodeMirror view; other modules go through the host's methods. */
  readonly view: EditorView;
  /** The hyphens drawn at soft-wrapped words. */
  readonly overlay: WrapHyphenOverlay;
  private readonly hooks: EditorHooks;
  // The basic setup, swapped out and in by `setValue` to start a fresh history.
  private readonly resetConf = new Compartment();
  private readonly phrasesConf = new Compartment();
  private readonly langConf = new Compartment();
  private readonly wrapConf = new Compartment();
  private readonly spellConf = new Compartment();
  private readonly wireConf = new Compartment();
  private readonly editConf = new Compartment();
  private spellValue: Extension | null = null;
  private wireValue: Extension | null = null;
  private editableValue = true;
  // Wrapping starts on, as the view is built.
  private wrapValue = true;
  private hintValue = "";
  // Counts language loads; only the latest one may install its result.
  private langToken = 0;
  private scrollFrame: number | null = null;
  private readonly onScrollEvent = (): void => this.scrolled();

  constructor(parent: HTMLElement, hooks: EditorHooks, options: EditorHostOptions = {}) {
    this.hooks = hooks;
    this.view = new EditorView({
      parent,
      state: EditorState.create({ doc: "", extensions: this.extensions(options) }),
    });
    this.overlay = new WrapHyphenOverlay(this.view);
    this.overlay.setEnabled(true);
    this.view.scrollDOM.addEventListener("scroll", this.onScrollEvent, { passive: true });
  }

  private extensions(options: EditorHostOptions): Extension {
    return [
      Prec.highest(keymap.of(options.keymap ?? [])),
      this.resetConf.of(basicSetup),
      search({ top: true }),
      keymap.of([
        ...searchKeymap,
        { key: "Mod-h", run: openSearchPanel },
        { key: "Tab", run: indentMore, shift: indentLess },
      ]),
      syntaxHighlighting(editorHighlightStyle),
      this.phrasesConf.of(EditorState.phrases.of({})),
      this.langConf.of([]),
      this.wrapConf.of(EditorView.lineWrapping),
      this.spellConf.of([]),
      this.wireConf.of([]),
      this.editConf.of([]),
      visualViewportScroll,
      editorTheme,
      wrapHyphenTheme,
      EditorView.domEventHandlers({
        paste: (event, view) => this.pasted(event, view),
        contextmenu: (event, view) => this.contextMenu(event, view),
      }),
      EditorView.updateListener.of((update) => this.updated(update)),
    ];
  }

  private updated(update: ViewUpdate): void {
    if (update.docChanged) this.hooks.onChange(docText(update.state.doc), changedRange(update));
    if (update.docChanged || update.selectionSet) this.hooks.onCursor(cursorOf(update.state));
    if (update.docChanged || update.geometryChanged || update.viewportChanged) this.overlay.schedule();
  }

  private scrolled(): void {
    // The hyphens sit in a layer that does not scroll with the text.
    this.overlay.schedule();
    if (!this.hooks.onScroll || this.scrollFrame !== null) return;
    this.scrollFrame = requestAnimationFrame(() => {
      this.scrollFrame = null;
      const first = this.firstVisible();
      if (first) this.hooks.onScroll?.(first.line, this.view.scrollDOM.scrollTop);
    });
  }

  private pasted(event: ClipboardEvent, view: EditorView): boolean {
    // A read-only editor takes no paste, converted or not.
    if (!this.hooks.onPaste || view.state.readOnly) return false;
    const text = event.clipboardData?.getData("text/plain") ?? "";
    const html = event.clipboardData?.getData("text/html") ?? "";
    if (!text && !html) return false;
    const replacement = this.hooks.onPaste(text, html || null);
    if (replacement === null) return false;
    event.preventDefault();
    view.dispatch({ ...insertAtSelection(view.state, replacement), userEvent: "input.paste" });
    return true;
  }

  private contextMenu(event: MouseEvent, view: EditorView): boolean {
    if (!this.hooks.onContextMenu) return false;
    // The nearest position, also past a line's end or below the last line: the window has no
    // menu of its own to leave such a click to.
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY }, false);
    const line = view.state.doc.lineAt(pos);
    const info: EditorContextMenuInfo = { line: line.number, columnOffset: pos - line.from, x: event.clientX, y: event.clientY };
    if (!this.hooks.onContextMenu(info)) return false;
    event.preventDefault();
    return true;
  }

  private dispatch(spec: TransactionSpec, focus = true): void {
    this.view.dispatch(spec);
    if (focus) this.view.focus();
  }

  private run(command: StateCommand): void {
    command({ state: this.view.state, dispatch: (tr) => this.view.dispatch(tr) });
    this.view.focus();
  }

  // --- Configuration ---

  /**
   * Sets the document's language: CodeMirror's Markdown support for mode
   * "markdown", else the language that the file name stands for (loaded on
   * first use), else none. A call overtaken by a later one installs nothing.
   */
  async setDocLanguage(mode: string, fileName: string): Promise<void> {
    const token = ++this.langToken;
    let support: Extension = [];
    if (mode === "markdown") {
      // Loaded with the first Markdown document; a failed load leaves it without highlighting.
      const loaded = markdownSupport() ?? (await loadMarkdownSupport().catch(() => null));
      if (loaded) support = loaded;
    } else {
      const description = languageForFile(fileName);
      // An already loaded language is installed at once, without a frame unhighlighted.
      const loaded = description ? (description.support ?? (await loadLanguage(description))) : null;
      if (loaded) support = loaded;
    }
    if (token !== this.langToken) return;
    this.view.dispatch({ effects: this.langConf.reconfigure(support) });
  }

  /** The texts that CodeMirror's panels show, by CodeMirror's phrase key. */
  setPhrases(table: Readonly<Record<string, string>>): void {
    this.view.dispatch({ effects: this.phrasesConf.reconfigure(EditorState.phrases.of(table)) });
  }

  /** Line wrapping on or off; the wrap hyphens follow it. */
  setWordWrap(on: boolean): void {
    // A reconfiguration measures the whole view again: none when nothing changes.
    if (on === this.wrapValue) return;
    this.wrapValue = on;
    this.view.dispatch({ effects: this.wrapConf.reconfigure(on ? EditorView.lineWrapping : []) });
    this.overlay.setEnabled(on);
  }

  /** Redraws the wrap hyphens (after font changes). */
  refreshWrapLayout(): void {
    this.overlay.schedule();
  }

  /** The spell checker's marks, or nothing. */
  setSpellLinter(extension: Extension | null): void {
    // Every update of a view without a selection reads the page's, which lays the page out:
    // none for a change that changes nothing (as at the start, with the checker off).
    if (extension === this.spellValue) return;
    this.spellValue = extension;
    this.view.dispatch({ effects: this.spellConf.reconfigure(extension ?? []) });
  }

  /** The diagrams drawn in the editor: the wireframe field built on a renderer, or nothing. */
  setWireRender(field: Extension | null): void {
    if (field === this.wireValue) return;
    this.wireValue = field;
    this.view.dispatch({ effects: this.wireConf.reconfigure(field ?? []) });
  }

  /**
   * Makes the editor editable, or read-only with `hint` shown while it is empty.
   * Nothing happens when both equal the current values.
   */
  setEditable(editable: boolean, hint = ""): void {
    if (editable === this.editableValue && hint === this.hintValue) return;
    this.editableValue = editable;
    this.hintValue = hint;
    const content = editable ? [] : [EditorState.readOnly.of(true), EditorView.editable.of(false), placeholder(hint)];
    this.view.dispatch({ effects: this.editConf.reconfigure(content) });
  }

  /** Whether the editor takes input. Defaults to true. */
  get editable(): boolean {
    return this.editableValue;
  }

  /** The text shown by the empty read-only editor. Defaults to the empty text. */
  get editableHint(): string {
    return this.hintValue;
  }

  // --- Search and navigation ---

  /** Opens the search panel; its search field takes the focus. */
  openSearch(): void {
    this.view.focus();
    openSearchPanel(this.view);
  }

  /** Opens the go-to-line prompt; its field takes the focus. */
  promptGotoLine(): void {
    this.view.focus();
    gotoLine(this.view);
  }

  // --- Reading state ---

  lineCount(): number {
    return this.view.state.doc.lines;
  }

  /** The scroller's scroll offset, in pixels. */
  scrollTop(): number {
    return this.view.scrollDOM.scrollTop;
  }

  /**
   * The line at the scroller's top edge and its top relative to that edge (0 or
   * less); null before anything is drawn. CodeMirror's visible ranges include the
   * margin drawn around the view, so their first line is usually above it.
   */
  firstVisible(): EditorLineOffset | null {
    const view = this.view;
    if (!view.visibleRanges.length) return null;
    const edge = view.scrollDOM.getBoundingClientRect().top;
    const block = view.lineBlockAtHeight(edge - view.documentTop);
    return { line: view.state.doc.lineAt(block.from).number, y: block.top + view.documentTop - edge };
  }

  /** The caret's line and its top relative to the scroller's top edge; null when the caret is out of view. */
  cursorOffset(): EditorLineOffset | null {
    const head = this.view.state.selection.main.head;
    const coords = this.view.coordsAtPos(head);
    if (!coords) return null;
    const scroller = this.view.scrollDOM;
    const y = coords.top - scroller.getBoundingClientRect().top;
    if (y < -CARET_SLACK_PX || y > scroller.clientHeight + CARET_SLACK_PX) return null;
    return { line: this.view.state.doc.lineAt(head).number, y };
  }

  getValue(): string {
    return docText(this.view.state.doc);
  }

  /** The text split at line feeds. */
  getLines(): string[] {
    return this.view.state.doc.toJSON();
  }

  /** Line `n` (1-based, clamped to the document). */
  lineInfo(n: number): EditorLineInfo {
    const doc = this.view.state.doc;
    const line = doc.line(clampNumber(n, 1, doc.lines));
    return { from: line.from, to: line.to, text: line.text };
  }

  /** The text of the main selection. */
  getSelection(): string {
    const { from, to } = this.view.state.selection.main;
    return this.view.state.sliceDoc(from, to);
  }

  /**
   * How many characters of the default width fit on one row of a line; 0 before
   * layout. The content's and the lines' side padding take room from the text: a
   * line as long as the content box is wide would wrap.
   */
  visibleColumns(): number {
    const content = this.view.contentDOM;
    const charWidth = this.view.defaultCharacterWidth;
    let width = content.clientWidth;
    for (const el of [content, content.querySelector(".cm-line")]) {
      if (!el) continue;
      const style = getComputedStyle(el);
      width -= (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
    }
    // A pixel to spare, so that rounding never wraps a line that should just fit.
    width -= 1;
    return width > 0 && charWidth > 0 ? Math.floor(width / charWidth) : 0;
  }

  // --- Changing the view ---

  /** Scrolls to `r` (0..1) of the scrollable height. */
  scrollToRatio(r: number): void {
    const scroller = this.view.scrollDOM;
    const ratio = Number.isNaN(r) ? 0 : Math.min(1, Math.max(0, r));
    scroller.scrollTop = ratio * Math.max(0, scroller.scrollHeight - scroller.clientHeight);
  }

  /** Scrolls the caret into view by the nearest edge. */
  ensureCursorVisible(): void {
    const head = this.view.state.selection.main.head;
    this.view.dispatch({
      effects: EditorView.scrollIntoView(head, { y: "nearest", x: "nearest", yMargin: CARET_MARGIN_PX, xMargin: CARET_MARGIN_PX }),
    });
  }

  focus(): void {
    this.view.focus();
  }

  /**
   * Shows `text` as if fresh: the undo history, folds and the other per-text
   * state of the setup start over. By default the text is another document being
   * loaded: it is no undo step, the caret goes to its start and the view to its
   * top. With `undoable`, it replaces the text of the document already shown and
   * becomes the one undo step, the caret keeping its place in the unchanged text.
   */
  setValue(text: string, options: SetValueOptions = {}): void {
    const before = this.view.state;
    // The setup leaves in one transaction and comes back in the next: within one
    // transaction CodeMirror would keep the old history.
    if (options.undoable) {
      const detach = before.update({ effects: this.resetConf.reconfigure([]) });
      const attach = detach.state.update({ effects: this.resetConf.reconfigure(basicSetup) });
      const edit = attach.state.update({ changes: minimalChange(docText(before.doc), text) });
      this.view.update([detach, attach, edit]);
    } else {
      // Changed while the history is detached, the load cannot be recorded.
      const detach = before.update({
        effects: this.resetConf.reconfigure([]),
        changes: { from: 0, to: before.doc.length, insert: text },
        selection: { anchor: 0 },
      });
      const attach = detach.state.update({ effects: this.resetConf.reconfigure(basicSetup) });
      this.view.update([detach, attach]);
      this.view.scrollDOM.scrollTop = 0;
    }
  }

  // --- Editing ---

  /** Inserts `text` at the selection; nothing while the editor is read-only. */
  insertText(text: string): void {
    if (this.editableValue) this.insertTextAt(text);
  }

  /**
   * Replaces the main selection by `text` with the caret after it and answers
   * where the text starts. While read-only nothing changes and the answer is the
   * selection's start all the same.
   */
  insertTextAt(text: string): number {
    const from = this.view.state.selection.main.from;
    if (this.editableValue) this.dispatch(insertAtSelection(this.view.state, text));
    return from;
  }

  /** Appends `text` with the caret after it. */
  insertAtEnd(text: string): void {
    const end = this.view.state.doc.length;
    this.dispatch({
      changes: { from: end, insert: text },
      selection: { anchor: end + text.length },
      scrollIntoView: true,
      userEvent: "input",
    });
  }

  /** Selects from `a` (anchor) to `b` (head), clamped to the document with `b` not before `a`, and shows it. */
  selectRange(a: number, b: number): void {
    this.dispatch({ selection: clampedRange(this.view.state, a, b), scrollIntoView: true });
  }

  /**
   * Puts the caret at the start of 1-based line `n` (clamped to the document) and
   * scrolls that line to the top of the view, a small margin below the edge: a jump
   * to a heading shows what follows it. A hidden editor scrolls once it is shown.
   */
  showLineAtTop(n: number): void {
    const doc = this.view.state.doc;
    const from = doc.line(clampNumber(n, 1, doc.lines)).from;
    this.dispatch({
      selection: { anchor: from },
      effects: EditorView.scrollIntoView(from, { y: "start", yMargin: CARET_MARGIN_PX }),
    });
  }

  /** Selects all [from, to] pairs at once (each clamped as in `selectRange`); nothing for no pairs. */
  selectRanges(pairs: readonly (readonly [number, number])[]): void {
    const selection = rangesSelection(this.view.state, pairs);
    if (selection) this.dispatch({ selection, scrollIntoView: true });
  }

  /** Replaces lines `first`..`last` (1-based, clamped) by `text`, without moving the focus. */
  replaceLines(first: number, last: number, text: string): void {
    this.dispatch(replaceLinesSpec(this.view.state, first, last, text), false);
  }

  /** Puts `before` and `after` around the selection, which stays on the text inside them. */
  wrapSelection(before: string, after: string): void {
    if (this.editableValue) this.run(wrapSelection(before, after));
  }

  /** Adds, replaces or removes a line marker (see the `toggleLinePrefix` command). */
  toggleLinePrefix(pattern: RegExp, prefix: string): void {
    if (this.editableValue) this.run(toggleLinePrefix(pattern, prefix));
  }

  /** Replaces the selection by `text` with the caret `caret` characters into it. */
  insertSnippet(text: string, caret: number): void {
    if (this.editableValue) this.run(insertSnippet(text, caret));
  }

  undo(): void {
    undo(this.view);
    this.view.focus();
  }

  redo(): void {
    redo(this.view);
    this.view.focus();
  }

  selectAll(): void {
    selectAll(this.view);
    this.view.focus();
  }

  /** Deletes the main selection when it is not empty. */
  deleteSelection(): void {
    const { from, to } = this.view.state.selection.main;
    if (from < to) this.dispatch({ changes: { from, to }, userEvent: "delete" });
    else this.view.focus();
  }

  /** Takes the view out of the page (the page's own host lives as long as the page). */
  destroy(): void {
    this.view.scrollDOM.removeEventListener("scroll", this.onScrollEvent);
    if (this.scrollFrame !== null) cancelAnimationFrame(this.scrollFrame);
    this.scrollFrame = null;
    this.overlay.destroy();
    this.view.destroy();
  }
}
