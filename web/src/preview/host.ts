import type { AppState } from "../app/state";
import type { Cursor, Document } from "../app/types";
import type { LineRange, PreviewAnchor } from "./anchors";
import type { PreviewKey } from "./key";

/** A line of the editor and its top in pixels, relative to the editor's scroller. */
export interface EditorPoint {
  line: number;
  y: number;
}

/**
 * What the preview uses of the page's editor host. The readers may be plain values,
 * getters or methods.
 */
export interface PreviewEditor {
  readonly lineCount?: number | (() => number);
  readonly scrollTop?: number | (() => number);
  /** The first visible line; null without a visible range. */
  readonly firstVisible?: EditorPoint | null | (() => EditorPoint | null);
  /** The caret's line; null when the caret is more than 8 px outside the view. */
  readonly cursorOffset?: EditorPoint | null | (() => EditorPoint | null);
  lineInfo?(n: number): { from: number };
  scrollToRatio?(ratio: number): unknown;
  ensureCursorVisible?(): unknown;
  selectRange?(from: number, to: number): unknown;
  /** Puts the caret at the start of 1-based line `n` and scrolls that line to the view's top. */
  showLineAtTop?(n: number): unknown;
  focus?(): unknown;
}

/** Scroll-sync requests waiting for the next animation frame. */
export type SyncMode = "nearest" | "top";

/**
 * The part of the `App` that the preview, the outline and the scroll synchronisation
 * work on. The redraws and the document operations of other modules are optional, so
 * the preview works (and is tested) without them.
 */
export interface PreviewHost {
  readonly state: AppState;
  readonly previewEl: HTMLElement;
  readonly outlineEl: HTMLElement;
  readonly registry: { transformHtml(html: string): string };
  readonly editor?: PreviewEditor | null;
  readonly platform: { setPref?(key: string, value: string): Promise<void> };
  previewKey: PreviewKey | null;
  previewAnchors: PreviewAnchor[];
  lineRanges: LineRange[];
  previewRenderTimer: ReturnType<typeof setTimeout> | null;
  outlineTimer: ReturnType<typeof setTimeout> | null;
  scrollSettleTimer: ReturnType<typeof setTimeout> | null;
  previewSyncFrame: number | null;
  previewToEditorFrame: number | null;
  pendingSync: { line: number; mode: SyncMode } | null;
  lastEditorScrollTop: number;
  scrollSource: "editor" | "preview" | null;
  active?(): Document | null | undefined;
  toggleMode?(): unknown;
  renderText?(): unknown;
  renderMenubar?(): unknown;
}

/** The active document, or null. */
export function activeDocument(host: PreviewHost): Document | null {
  if (host.active) return host.active() ?? null;
  const { docs, activeId } = host.state;
  return docs.find((doc) => doc.id === activeId) ?? null;
}

/** True when a document is active and its view shows the preview. */
export function previewShown(host: PreviewHost): boolean {
  const doc = activeDocument(host);
  return doc !== null && doc.viewMode !== "edit";
}

function read<T>(editor: PreviewEditor, value: T | (() => T) | undefined): T | undefined {
  return typeof value === "function" ? (value as () => T).call(editor) : value;
}

/** The editor's line count; without an editor, that of the active document's text. */
export function editorLineCount(host: PreviewHost): number {
  const editor = host.editor;
  const count = editor ? read(editor, editor.lineCount) : undefined;
  if (typeof count === "number" && Number.isFinite(count)) return count;
  const text = activeDocument(host)?.text ?? "";
  return text.split("\n").length;
}

/** The editor's scroll offset in pixels, 0 without an editor. */
export function editorScrollTop(editor: PreviewEditor | null | undefined): number {
  const top = editor ? read(editor, editor.scrollTop) : undefined;
  return typeof top === "number" && Number.isFinite(top) ? top : 0;
}

/** The editor's caret or first visible line, null when it has none. */
export function editorPoint(editor: PreviewEditor | null | undefined, which: "cursorOffset" | "firstVisible"): EditorPoint | null {
  if (!editor) return null;
  const point = read(editor, editor[which]);
  return point && Number.isFinite(point.line) && Number.isFinite(point.y) ? point : null;
}

/** Whether the caret is on the editor's last line. */
export function caretOnLastLine(host: PreviewHost, cursor: Cursor = host.state.cursor): boolean {
  return cursor.line >= editorLineCount(host);
}
