import type { Document } from "../app/types";
import { translate } from "../shell/i18n/translate";
import type { EncodingId } from "./encoding";
import { normalizeEol, type Eol } from "./encoding-eol";
import { editorScrollTop, type DocumentHost } from "./document-host";
import type { TextChange } from "../editor/types";
import { AUTO_MODE_SETTLE_MS, autoLook, settleAutoLook } from "./auto-mode";
import { looksLikeMarkdown } from "./document-mode";
import { defaultViewMode, fileExtension, modeFromFileName } from "./document-names";
import { moveItem } from "./document-record";

// The tab operations of the App. They change `state.docs` and the active tab, keep the
// editor showing the active document, and leave the redraws to the host.

/** Error text of `resolveDoc` when no id is given and no document is active. */
export const NO_ACTIVE_DOCUMENT = "No active document";
/** Error text of `insertText` at the cursor of a background tab. */
export const CURSOR_NEEDS_ACTIVE = 'Cursor insertion needs the document to be active; pass at: "end" instead';

/** The line ending of new documents: LF, the convention of the Linux hosts this build runs on. */
export function defaultEol(): Eol {
  return "lf";
}

/** The active document, or null. */
export function activeDoc(host: DocumentHost): Document | null {
  return findDoc(host, host.state.activeId);
}

/** The document with `id`, or null. */
export function findDoc(host: DocumentHost, id: number): Document | null {
  return host.state.docs.find((doc) => doc.id === id) ?? null;
}

/** Gives out the next document id: the first of a run is 1, and none is used twice. */
export function nextDocId(host: DocumentHost): number {
  host.counter += 1;
  return host.counter;
}

/**
 * The document with `id`, or the active one when no id is given. Throws "No active
 * document" or "No document with id N": the MCP tools pass these texts on.
 */
export function resolveDoc(host: DocumentHost, id?: number | null): Document {
  if (id === undefined || id === null) {
    const doc = activeDoc(host);
    if (!doc) throw new Error(NO_ACTIVE_DOCUMENT);
    return doc;
  }
  const doc = findDoc(host, id);
  if (!doc) throw new Error(`No document with id ${id}`);
  return doc;
}

/** The text `resolveDoc` would find, or null instead of throwing. */
export function getDocumentText(host: DocumentHost, id?: number | null): string | null {
  try {
    return resolveDoc(host, id).text;
  } catch {
    return null;
  }
}

/**
 * Makes a document the active one and loads it into the editor, whose change hook then
 * brings the record and its auto mode up to date. An unknown id does nothing.
 */
export function activate(host: DocumentHost, id: number): void {
  const doc = findDoc(host, id);
  if (!doc) return;
  host.state.activeId = id;
  host.lastEditorScrollTop = 0;
  const editor = host.editor;
  if (editor) {
    setLanguage(host, doc);
    editor.setValue(doc.text);
    host.lastEditorScrollTop = editorScrollTop(editor);
  }
  host.renderPanes?.();
  host.renderText?.();
  host.renderOutlineNow?.();
  editor?.focus();
}

/** Appends a record to the tabs and makes it active. */
export function addDocument(host: DocumentHost, doc: Document): number {
  host.state.docs.push(doc);
  activate(host, doc.id);
  return doc.id;
}

/** A new empty plain tab whose mode follows what gets typed. */
export function newFile(host: DocumentHost): number {
  return addDocument(host, {
    id: nextDocId(host),
    name: translate("app.untitled"),
    path: null,
    mode: "plain",
    encoding: "utf-8",
    eol: defaultEol(),
    text: "",
    savedText: "",
    viewMode: "edit",
    auto: true,
    lossy: false,
  });
}

// createDocument, setDocumentText and insertText are where text from outside (MCP clients,
// ingest, the LAN inbox, clipboard captures) enters a document. A document holds LF alone,
// like a file's text after reading: a CR left in it would be saved as CR CR LF and throw
// the editor's positions off.

/**
 * A new unsaved tab with a given name (used as given when it has a non-blank character)
 * and text (its CR LF and lone CR become LF). The name's extension decides the mode;
 * without one the text does, and keeps deciding as it changes.
 */
export function createDocument(host: DocumentHost, args: { name?: string | null; text?: string | null } = {}): number {
  const name = typeof args.name === "string" && args.name.trim() !== "" ? args.name : translate("app.untitled");
  const text = typeof args.text === "string" ? normalizeEol(args.text) : "";
  const mode = modeFromFileName(name) ?? (looksLikeMarkdown(text) ? "markdown" : "plain");
  return addDocument(host, {
    id: nextDocId(host),
    name,
    path: null,
    mode,
    encoding: "utf-8",
    eol: defaultEol(),
    text,
    savedText: "",
    viewMode: defaultViewMode(mode),
    auto: fileExtension(name) === "",
    lossy: false,
  });
}

/** The editor's change hook: the active document takes the editor's text. */
export function onTextChange(host: DocumentHost, text: string, change: TextChange | null = null): void {
  const doc = activeDoc(host);
  if (!doc) return;
  const previous = doc.text;
  doc.text = text;
  syncAutoMode(host, doc, change, previous);
  host.renderText?.();
}

// The pending whole-text judgements of documents whose look an edit left in doubt.
const settleTimers = new WeakMap<Document, ReturnType<typeof setTimeout>>();

/**
 * Judges the mode of an `auto` document again from its text; the view changes only with the
 * mode. With the edit that led here (`change` in the text `previous`), only the lines it
 * touched are read; when that leaves the look in doubt (the one line known to carry a mark
 * was edited), the mode stays until typing pauses for {@link AUTO_MODE_SETTLE_MS} and the
 * whole text is read.
 */
export function syncAutoMode(host: DocumentHost, doc: Document, change: TextChange | null = null, previous: string | null = null): void {
  if (!doc.auto) return;
  const pending = settleTimers.get(doc);
  if (pending !== undefined) clearTimeout(pending);
  settleTimers.delete(doc);
  const markdown = autoLook(doc, change, previous);
  if (markdown !== null) {
    applyLook(host, doc, markdown);
    return;
  }
  settleTimers.set(
    doc,
    setTimeout(() => {
      settleTimers.delete(doc);
      if (!doc.auto || !host.state.docs.includes(doc)) return;
      if (applyLook(host, doc, settleAutoLook(doc))) host.renderText?.();
    }, AUTO_MODE_SETTLE_MS),
  );
}

/** Gives an `auto` document the mode of its look, with that mode's view; answers whether it changed. */
function applyLook(host: DocumentHost, doc: Document, markdown: boolean): boolean {
  const mode = markdown ? "markdown" : "plain";
  if (mode === doc.mode) return false;
  doc.mode = mode;
  doc.viewMode = defaultViewMode(mode);
  if (doc.id === host.state.activeId) setLanguage(host, doc);
  host.renderPanes?.();
  return true;
}

/**
 * Replaces a document's text, its line ends made LF (the saved text stays, so it reads as
 * modified when they differ). The active document's text goes through the editor, as one
 * undo step.
 */
export function setDocumentText(host: DocumentHost, given: string, id?: number | null): number {
  const doc = resolveDoc(host, id);
  const text = normalizeEol(given);
  doc.text = text;
  const editor = host.editor;
  if (doc.id === host.state.activeId && editor) editor.setValue(text, { undoable: true });
  else syncAutoMode(host, doc);
  host.renderText?.();
  return doc.id;
}

/**
 * Inserts text, its line ends made LF, at the editor's cursor, or at the end for `at` =
 * "end". Only the active document has a cursor: for a background tab anything but "end"
 * throws.
 */
export function insertText(host: DocumentHost, given: string, at: string | null | undefined, id?: number | null): void {
  const doc = resolveDoc(host, id);
  const text = normalizeEol(given);
  const atEnd = at === "end";
  const editor = host.editor;
  if (doc.id !== host.state.activeId || !editor) {
    if (!atEnd && doc.id !== host.state.activeId) throw new Error(CURSOR_NEEDS_ACTIVE);
    // Without an editor there is no cursor either: the text goes to the end.
    doc.text += text;
    syncAutoMode(host, doc);
    host.renderText?.();
    return;
  }
  if (atEnd) editor.insertAtEnd(text);
  else editor.insertText(text);
}

/** Switches the active document between Markdown and plain by hand; its mode stops following the text. */
export function toggleMode(host: DocumentHost): void {
  const doc = activeDoc(host);
  if (!doc) return;
  doc.mode = doc.mode === "markdown" ? "plain" : "markdown";
  doc.auto = false;
  doc.viewMode = defaultViewMode(doc.mode);
  setLanguage(host, doc);
  host.renderPanes?.();
  host.renderText?.();
  host.renderMenubar?.();
}

/** Moves a tab to a new place in the tab order; an unknown id does nothing. */
export function moveDoc(host: DocumentHost, id: number, index: number): void {
  const from = host.state.docs.findIndex((doc) => doc.id === id);
  if (from < 0) return;
  host.state.docs = moveItem(host.state.docs, from, index);
  host.renderTabbar?.();
  host.scheduleSessionSave?.();
}

/** The encoding the active document's next save writes; the text and its modified state stay. */
export function setEncoding(host: DocumentHost, encoding: EncodingId): void {
  const doc = activeDoc(host);
  if (!doc) return;
  doc.encoding = encoding;
  host.renderStatusbar?.();
}

/** The line ending the active document's next save writes; the text and its modified state stay. */
export function setEol(host: DocumentHost, eol: Eol): void {
  const doc = activeDoc(host);
  if (!doc) return;
  doc.eol = eol;
  host.renderStatusbar?.();
}

/** Highlighting for the document's mode and name; a failed language load leaves the old one. */
export function setLanguage(host: DocumentHost, doc: Document): void {
  const pending = host.editor?.setDocLanguage(doc.mode, doc.name);
  if (pending instanceof Promise) pending.catch(() => {});
}
