import { toast } from "../app/hooks";
import type { AppState } from "../app/state";
import type { Document } from "../app/types";
import { formDialog, type FormOptions } from "../shell/dialogs";
import type { TextKey } from "../shell/i18n/table";
import { translate } from "../shell/i18n/translate";
import { showToast } from "../shell/toast";
import { applyFindReplace, checkEdits } from "./find-replace";
import { formatDateTime, markdownImage, markdownLink } from "./markdown";

// The App's editing commands. Each works on the one editor, and so on the
// active document, through the editor host's operations; the App's methods of
// the same names only forward here.

/// What the commands use of the editor host.
export interface CommandEditor {
  undo(): unknown;
  redo(): unknown;
  selectAll(): unknown;
  focus(): void;
  /// The text of the main selection.
  getSelection(): string;
  getValue(): string;
  /// With `undoable`, the new text is the one undo step of a fresh history.
  setValue(text: string, options?: { undoable?: boolean }): void;
  /// Replaces the main selection; does nothing while the editor is read-only.
  insertText(text: string): unknown;
  deleteSelection(): unknown;
  toggleLinePrefix(pattern: RegExp, prefix: string): unknown;
  wrapSelection(before: string, after: string): unknown;
  insertSnippet(text: string, caret: number): unknown;
  openSearch(): unknown;
  promptGotoLine(): unknown;
}

/// What the commands use of the `App`.
export interface CommandHost<TEditor extends CommandEditor = CommandEditor> {
  readonly state: Pick<AppState, "docs" | "activeId" | "cursor">;
  readonly editor?: TEditor | null;
  /// Throws "No active document" or "No document with id N".
  resolveDoc(id?: number | null): Document;
  /// Re-judges the mode of a document whose mode follows its text.
  syncAutoMode(doc: Document): void;
  renderText?(): void;
}

/// The page's clipboard, as far as the commands use it.
export type PageClipboard = Pick<Clipboard, "readText" | "writeText">;

/// The browser's asynchronous clipboard, or null where the page has none.
export function pageClipboard(): PageClipboard | null {
  return typeof navigator !== "undefined" && navigator.clipboard ? navigator.clipboard : null;
}

/// What `formDialog` is to the link and image commands (a test passes its own).
export type FormDialog = (options: FormOptions) => void;

export function undo(host: CommandHost): void {
  host.editor?.undo();
  host.editor?.focus();
}

export function redo(host: CommandHost): void {
  host.editor?.redo();
  host.editor?.focus();
}

export function selectAll(host: CommandHost): void {
  host.editor?.selectAll();
  host.editor?.focus();
}

function reasonOf(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return typeof error === "string" ? error : String(error);
}

/// Writes `text` and says so when it did not get there; answers whether it did.
async function writeOrReport(text: string, clipboard: PageClipboard | null): Promise<boolean> {
  if (!clipboard) {
    toast("clipboard.writeUnsupported");
    return false;
  }
  try {
    await clipboard.writeText(text);
    return true;
  } catch (error) {
    toast("clipboard.writeFailed", { reason: reasonOf(error) });
    return false;
  }
}

/// Write the selection to the clipboard as plain text. With nothing selected
/// nothing happens; a missing or refusing clipboard is reported in a toast.
export async function copy(host: CommandHost, clipboard = pageClipboard()): Promise<void> {
  const text = host.editor?.getSelection() ?? "";
  if (text === "") return;
  await writeOrReport(text, clipboard);
}

/// Copy the selection, then delete it. The text is deleted only once the
/// clipboard holds it, so a cut never loses the user's text.
export async function cut(host: CommandHost, clipboard = pageClipboard()): Promise<void> {
  const editor = host.editor;
  const text = editor?.getSelection() ?? "";
  if (!editor || text === "") return;
  if (!(await writeOrReport(text, clipboard))) return;
  // The write is asynchronous: delete only what was copied, not a selection
  // made meanwhile.
  if (editor.getSelection() === text) editor.deleteSelection();
}

/// Insert the clipboard's text at the selection as it is. The conversions of
/// the editor's own paste (Ctrl+V) do not apply on this path. A read that
/// fails is reported in a toast.
export async function paste(host: CommandHost, clipboard = pageClipboard()): Promise<void> {
  // With no document open there is nowhere to paste: nothing to read, nothing to report.
  if (!hasActiveDocument(host)) return;
  if (!clipboard) {
    toast("clipboard.unsupported");
    return;
  }
  let text: string;
  try {
    text = await clipboard.readText();
  } catch (error) {
    toast("clipboard.failed", { reason: reasonOf(error) });
    return;
  }
  if (text !== "") host.editor?.insertText(text);
}

function hasActiveDocument(host: CommandHost): boolean {
  return host.state.docs.some((doc) => doc.id === host.state.activeId);
}

/// Insert the local date and time ("2026-03-07 09:05:03") at the selection.
export function insertDateTime(host: CommandHost, now: Date = new Date()): void {
  if (!hasActiveDocument(host)) return;
  host.editor?.insertText(formatDateTime(now));
}

export function toggleLinePrefix(host: CommandHost, pattern: RegExp, prefix: string): void {
  host.editor?.toggleLinePrefix(pattern, prefix);
}

export function wrapSelection(host: CommandHost, before: string, after: string): void {
  host.editor?.wrapSelection(before, after);
}

export function insertSnippet(host: CommandHost, text: string, caret: number): void {
  host.editor?.insertSnippet(text, caret);
}

/// CodeMirror's search panel, which holds both the find and the replace field.
export function openSearch(host: CommandHost): void {
  host.editor?.openSearch();
}

export function openGotoLine(host: CommandHost): void {
  host.editor?.promptGotoLine();
}

// The link and image forms differ only in their texts and the markup they make.
function markupDialog(
  host: CommandHost,
  dialog: FormDialog,
  keys: { title: TextKey; note: TextKey; textKey: string; textLabel: TextKey; urlLabel: TextKey },
  markup: (text: string, url: string) => string,
): void {
  const editor = host.editor;
  if (!editor) return;
  dialog({
    title: translate(keys.title),
    note: translate(keys.note),
    fields: [
      { key: keys.textKey, label: translate(keys.textLabel), type: "text", value: editor.getSelection() },
      { key: "url", label: translate(keys.urlLabel), type: "text", value: "https://" },
    ],
    confirmLabel: translate("action.confirm"),
    cancelLabel: translate("action.cancel"),
    onConfirm: (values) => {
      const url = (values.url ?? "").trim();
      if (url === "") return;
      editor.insertText(markup(values[keys.textKey] ?? "", url));
    },
  });
}

/// Ask for a link's text (the selection) and address, then insert the link.
export function insertLink(host: CommandHost, dialog: FormDialog = formDialog): void {
  markupDialog(
    host,
    dialog,
    { title: "syntax.link", note: "syntax.linkNote", textKey: "text", textLabel: "syntax.linkText", urlLabel: "syntax.linkUrl" },
    markdownLink,
  );
}

/// Ask for an image's alt text (the selection) and address, then insert the image.
export function insertImage(host: CommandHost, dialog: FormDialog = formDialog): void {
  markupDialog(
    host,
    dialog,
    { title: "syntax.image", note: "syntax.imageNote", textKey: "alt", textLabel: "syntax.imageAlt", urlLabel: "syntax.imageUrl" },
    markdownImage,
  );
}

/// The answer of `applyEdits`.
export interface ApplyEditsResult {
  id: number;
  applied: number;
  skipped: string[];
}

/// Apply find/replace edits to a document (the active one without `id`). The
/// edits come from outside: every one is checked, and the document found,
/// before anything changes, and they run on a working copy, so a call either
/// stores its whole result or throws with nothing changed. On the shown
/// document the result is loaded as one undo step.
export function applyEdits(host: CommandHost, edits: unknown, id?: number | null): ApplyEditsResult {
  const checked = checkEdits(edits);
  if (id !== undefined && id !== null && typeof id !== "number") throw new Error("id must be a number");
  const doc = host.resolveDoc(id);
  const editor = host.editor;
  const shown = doc.id === host.state.activeId && editor ? editor : null;
  const before = shown ? shown.getValue() : doc.text;
  const { text, applied, skipped } = applyFindReplace(before, checked);
  // An edit that replaced a text by itself changes nothing; loading it anyway
  // would throw away the user's undo history for a step that undoes nothing.
  if (applied > 0 && text !== before) {
    doc.text = text;
    if (shown) shown.setValue(text, { undoable: true });
    else host.syncAutoMode(doc);
  }
  host.renderText?.();
  return { id: doc.id, applied, skipped };
}

/// The answer of `getSelection`: the selected text and the caret.
export interface SelectionInfo {
  text: string;
  line: number;
  col: number;
}

export function getSelection(host: CommandHost): SelectionInfo {
  const { line, col } = host.state.cursor;
  return { text: host.editor?.getSelection() ?? "", line, col };
}

/// What plugin tool-bar buttons and the formula panel get to work with.
export interface PluginContext<TEditor = CommandEditor> {
  editor: TEditor;
  /// Refreshes the text state: preview, title, tab bar and status bar.
  refreshPreview(): void;
  toast(text: string): void;
  /// Runs a named action of the action registry.
  invokeAction(name: string, args: Record<string, unknown>): Promise<unknown>;
  /// Opens a web or mail address outside the program (links inside a plugin's view).
  openExternal(url: string): void;
}

/// What `pluginContext` needs of the `App`.
export interface PluginContextHost {
  readonly editor?: unknown;
  renderText?(): void;
  invokeAction(name: string, args: Record<string, unknown>): Promise<unknown>;
  openExternalLink?(url: string): void;
}

export function pluginContext<H extends PluginContextHost>(host: H): PluginContext<H["editor"]> {
  return {
    editor: host.editor,
    refreshPreview: () => host.renderText?.(),
    toast: showToast,
    invokeAction: (name, args) => host.invokeAction(name, args),
    openExternal: (url) => host.openExternalLink?.(url),
  };
}
