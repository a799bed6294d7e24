import type { AppState } from "../app/state";
import type { DocMode } from "../app/types";
import type { Platform } from "../platform";

/**
 * What the document operations use of the page's one editor (the editor host). The text it
 * shows is always the active document's; its change hook reports edits back through
 * `onTextChange`.
 */
export interface DocumentEditor {
  /** Shows a text as fresh: a new undo history; the change hook then reports the text. */
  /** Loads `text`; with `undoable` the replacement is the one undo step of a fresh history. */
  setValue(text: string, options?: { undoable?: boolean }): void;
  getValue(): string;
  /** Highlighting for a mode and file name; may load a language first. */
  setDocLanguage(mode: DocMode, fileName: string): unknown;
  /** Inserts at the cursor, replacing the selection. */
  insertText(text: string): unknown;
  /** Appends at the end with the cursor after it. */
  insertAtEnd(text: string): unknown;
  focus(): void;
  /** The scroller's offset in pixels. */
  readonly scrollTop?: number | (() => number);
}

/**
 * The part of the `App` that documents and files work on. Every redraw is optional: the
 * bars and panes that it updates may not be on the page, and the operations must work
 * (and be tested) without them.
 */
export interface DocumentHost {
  readonly state: AppState;
  /** Last document id handed out. */
  counter: number;
  /** The editor's scroll offset as last remembered. */
  lastEditorScrollTop: number;
  readonly platform: Platform;
  readonly editor?: DocumentEditor | null;
  /** Title, tab bar, status bar, editor state and the delayed preview render. */
  renderText?(): void;
  renderPanes?(): void;
  renderOutlineNow?(): void;
  renderMenubar?(): void;
  renderTabbar?(): void;
  renderStatusbar?(): void;
  /** PDF text import: a new Markdown tab from a PDF's bytes. */
  importPdfBytes?(file: { path: string; name: string }, bytes: Uint8Array): unknown;
  /** A newly opened file goes to the top of the recent list. */
  rememberRecent?(entry: { path: string; name: string }): void;
  /** Writes the session snapshot now; answers whether it could be stored. */
  saveSession?(): Promise<boolean>;
  /** The snapshot a moment later (tab order changes). */
  scheduleSessionSave?(): void;
  /** Drops a pending delayed snapshot. */
  cancelSessionSave?(): void;
}

/** The editor's scroll offset, 0 without an editor. */
export function editorScrollTop(editor: DocumentEditor | null | undefined): number {
  const value = editor?.scrollTop;
  const top = typeof value === "function" ? value.call(editor) : value;
  return typeof top === "number" && Number.isFinite(top) ? top : 0;
}
