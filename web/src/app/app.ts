import { selectPlatform, type Platform } from "../platform";
import { attachLogStore, logEnvironment, logError, logInfo, setUiLanguage } from "../shell";
import { afterNextFrame } from "./after-frame";
import { requireElement } from "./dom";
import { toast } from "./hooks";
import { PluginRegistry } from "./plugin-registry";
import { readStartPrefs, START_PREF_KEYS, type StartPrefs } from "./start-prefs";
import { createInitialState, type AppState } from "./state";
import { isValidToken, randomToken } from "./token";
import type { ClipboardCapture, LanRoute } from "../platform";
import type { Document, RecentEntry, ToolbarMode } from "./types";
import * as docs from "../documents/document-app";
import { moveItem } from "../documents/document-record";
import type { EncodingId } from "../documents/encoding";
import type { Eol } from "../documents/encoding-eol";
import * as files from "../files";
import * as session from "../session";
import * as looks from "../looks";
import * as info from "../info";
import * as lan from "../lan";
import * as mcp from "../mcp";
import * as editing from "../commands/app-commands";
import { EditorHost, SEARCH_PHRASES, type EditorContextMenuInfo, type TextChange } from "../editor";
import { copyLinkForManualOpen, EXTERNAL_LINK_RE, interceptLinks } from "../links";
import { formulaPlugin, openFormula } from "../formula";
import * as spell from "../spell";
import type { Extension } from "@codemirror/state";
import * as preview from "../preview";
import { loadedPrint, loadPrint } from "../print/lazy";
import * as surface from "../ui";
import * as wireframe from "../wireframe";
import { formDialog, saveLogText, showLogDialog } from "../shell";
import type { LangId, ThemeId, ViewMode } from "./types";
import type { TablePosition } from "../tables/table-edits";
import type { ContextMenuEntry } from "../ui/menu-model";
import { clipboardPreview } from "../capture/preview-line";
import { handlePaste as pasteReplacement } from "../capture/paste";
import * as captureSettings from "../capture/settings";
// The sharing commands alone: the plain-text rendering of a share loads on first use.
import * as share from "../share/share";
import { onDemand } from "../util/on-demand";

type TablesModule = typeof import("../tables");
/** The capture module: classification, conversion and the prompt, loaded on first use. */
type CaptureModule = typeof import("../capture");

/** Delay between the window gaining the focus and offering a waiting capture. */
const CAPTURE_OFFER_DELAY_MS = 250;

/**
 * The page's application object: one instance per page. It owns the documents, the
 * state that menus and bars show, and the `Platform`; other modules act on
 * documents only through its methods.
 */
export class App {
  /** Media query of the narrow layout. */
  static readonly NARROW_QUERY = "(max-width: 599px)";

  readonly state: AppState = createInitialState();
  readonly registry = new PluginRegistry();
  /** The actions that MCP tools, plugin buttons and the formula panel run. */
  readonly actions = new mcp.ActionRegistry<App>();
  /** The MCP server: JSON-RPC 2.0 over `actions`. */
  readonly mcpHandler: mcp.McpHandler<App>;
  readonly media: MediaQueryList = matchMedia("(prefers-color-scheme: dark)");
  readonly narrow: MediaQueryList = matchMedia(App.NARROW_QUERY);
  readonly coarse: MediaQueryList = matchMedia("(hover: none) and (pointer: coarse)");
  lanName = "";
  lanTokenValue = "";
  /** The pairing window, or null while pairing is closed. */
  lanPairCode: lan.PairCodeWindow | null = null;
  /** The document waiting for the phone, handed over once. */
  lanOutbox: lan.LanPayload | null = null;
  /** A watched capture waiting to be offered. */
  pendingCapture: ClipboardCapture | null = null;
  readonly platform: Platform;
  /** The page's one text editor, shared by all tabs. */
  readonly editor: EditorHost;
  readonly menubarEl: HTMLElement;
  readonly toolbarEl: HTMLElement;
  readonly tabbarEl: HTMLElement;
  readonly tabActionsEl: HTMLElement;
  readonly statusEl: HTMLElement;
  readonly previewEl: HTMLElement;
  readonly panesEl: HTMLElement;
  readonly outlineEl: HTMLElement;
  readonly viewbarEl: HTMLElement;
  readonly handleEl: HTMLElement;
  /** Last document id handed out. */
  counter = 0;
  sessionTimer: ReturnType<typeof setTimeout> | null = null;
  autoSaveTimer: ReturnType<typeof setInterval> | null = null;
  toolbarModeValue: ToolbarMode = "actions";
  previewAnchors: preview.PreviewAnchor[] = [];
  lineRanges: preview.LineRange[] = [];
  previewRenderTimer: ReturnType<typeof setTimeout> | null = null;
  outlineTimer: ReturnType<typeof setTimeout> | null = null;
  previewKey: preview.PreviewKey | null = null;
  previewSyncFrame: number | null = null;
  pendingSync: { line: number; mode: "nearest" | "top" } | null = null;
  lastEditorScrollTop = 0;
  scrollSettleTimer: ReturnType<typeof setTimeout> | null = null;
  previewToEditorFrame: number | null = null;
  /** Which pane the user last touched. */
  scrollSource: "editor" | "preview" | null = null;
  /** Every added and ignored word, lower-cased. */
  spellSet = new Set<string>();
  /** The spell marks' editor extension, built on first use. */
  spellLinter: Extension | null = null;
  /** The table tools once loaded, and their pending load. */
  private readonly tables = onDemand((): Promise<TablesModule> => import("../tables"));
  /** Object address of the editor background image. */
  backgroundUrl: string | null = null;
  /** Whether the system prefers a dark colour scheme, as the native side (or the web view) last said. */
  systemDark = this.media.matches;

  /** The capture module once loaded. */
  private readonly capture = onDemand((): Promise<CaptureModule> => import("../capture"));

  constructor() {
    this.platform = selectPlatform();
    this.state.platformKind = this.platform.kind;
    this.menubarEl = requireElement("menubar");
    this.toolbarEl = requireElement("toolbar");
    this.tabbarEl = requireElement("tabbar");
    this.tabActionsEl = requireElement("tab-actions");
    this.statusEl = requireElement("statusbar");
    this.previewEl = requireElement("preview");
    this.panesEl = requireElement("panes");
    this.outlineEl = requireElement("outline");
    this.viewbarEl = requireElement("viewbar");
    this.handleEl = requireElement("pane-handle");
    this.editor = new EditorHost(requireElement("editor"), {
      onChange: (text, change) => this.onTextChange(text, change),
      onCursor: (cursor) => {
        const moved = cursor.line !== this.state.cursor.line;
        this.state.cursor = cursor;
        this.renderStatusbar();
        if (moved) this.queuePreviewSync(cursor.line, "nearest");
      },
      onScroll: (line, scrollTop) => {
        // A scroll that the preview caused is only remembered, so it does not echo back.
        if (this.scrollSource !== "editor") {
          this.lastEditorScrollTop = scrollTop;
          return;
        }
        this.queuePreviewSync(line, "top");
      },
      onContextMenu: (info) => this.handleEditorContextMenu?.(info) ?? false,
      onPaste: (text, html) => this.handlePaste(text, html),
    }, { keymap: surface.pageShortcutKeymap() });
    interceptLinks({
      openExternal: (url) => this.platform.openExternal?.(url) ?? Promise.resolve(false),
      onFallback: (url) => this.linkFallback(url),
    });
    this.registry.register(formulaPlugin);
    this.registry.register(wireframe.wireframePlugin);
    wireframe.installWireframeFences();
    this.actions.registerAll(mcp.builtinTools<App>());
    this.actions.registerAll(this.registry.contributedActions() as mcp.ActionDescriptor<App>[]);
    this.mcpHandler = new mcp.McpHandler(this.actions, () => this.actionContext());
  }

  /** The start-up sequence; rejects when a step throws. */
  async init(): Promise<void> {
    await attachLogStore({ get: (key) => this.pref(key), set: (key, value) => this.platform.setPref?.(key, value) ?? Promise.resolve() });
    logInfo("app", "开始初始化", "platform=" + this.platform.kind);
    // Before any other preference is read: a refusal ends the program having read nothing else.
    if (!(await info.hasPrivacyConsent(this.platform)) && !(await this.requestPrivacyConsent())) {
      await this.blockAfterPrivacyRefusal();
      return;
    }
    // The session database answers while the rest of the start runs.
    session.loadStoredSession(this);
    const prefs = await this.readStartPreferences();
    setUiLanguage(this.state.lang);
    void this.platform.setInterfaceLanguage?.(this.state.lang);
    this.applyTheme();
    this.applyEditorPrefs();
    await this.restoreBackground();
    this.applySpellCheck();
    this.editor.setPhrases(SEARCH_PHRASES[this.state.lang]);
    this.bindZoomWheel();
    this.installListeners();
    this.setFeatureFlags();
    await this.readLanAndViewPreferences();
    // The menus list the chat applications from the first render on.
    this.state.share = await share.detectShareCapabilities(this.platform);
    this.logStartEnvironment();
    window.addEventListener("beforeprint", () => this.handleBeforePrint());
    await this.readToolbarMode();
    this.renderAll();
    // The paste hook converts synchronously: have the conversion ready soon after the first frame.
    afterNextFrame(() => void this.loadCapture().catch(() => {}));
    // So is the editor's context menu, which offers the table entries.
    afterNextFrame(() => void this.loadTables().catch(() => {}));
    // The preview's renderer starts in its worker before the first document needs it.
    afterNextFrame(() => preview.startPreviewRenderer(this));
    if ((await this.restoreAtStart(prefs.session)) === 0) this.newFile();
    this.scheduleAutoSave();
    this.saveSessionOnLeave();
    if (this.state.mcp.supported) await this.startMcp();
    // The dialog is shown, not waited for.
    await this.maybeShowWelcome();
    await this.openStartupFile();
  }

  private logStartEnvironment(): void {
    const viewport = window.visualViewport;
    logEnvironment(
      {
        platform: this.platform.kind,
        theme: this.state.theme,
        resolvedTheme: this.state.resolvedTheme,
        lang: this.state.lang,
        width: Math.round(viewport?.width ?? window.innerWidth),
        height: Math.round(viewport?.height ?? window.innerHeight),
        pixelRatio: window.devicePixelRatio,
        userAgent: navigator.userAgent,
        fontStack: looks.editorFontStack(this.state.editor.fontFamily, this.state.editor.cjkFont),
      },
      Object.fromEntries(looks.CJK_FONTS.map((font) => [font.id, font.families])),
    );
  }

  // Preview, outline and scroll synchronisation (the preview module).

  /** Renders the preview 130 ms after the last call. */
  schedulePreviewRender(): void {
    preview.schedulePreviewRender(this);
  }

  /** Renders the preview at once (the panes just started showing it). */
  flushPreviewRender(): void {
    preview.flushPreviewRender(this);
  }

  renderPreview(): void {
    preview.renderPreview(this);
  }

  renderPlainPreview(doc: Document): void {
    preview.renderPlainPreview(this, doc);
  }

  renderPreviewEmpty(): void {
    preview.renderPreviewEmpty(this);
  }

  /** Renders the outline 250 ms after the last call while it is shown. */
  scheduleOutlineRender(): void {
    preview.scheduleOutlineRender(this);
  }

  renderOutlineNow(): void {
    preview.renderOutlineNow(this);
  }

  toggleOutline(): void {
    preview.toggleOutline(this);
  }

  /** "Enter as line break" of the View menu. */
  togglePreviewBreaks(): void {
    preview.togglePreviewBreaks(this);
  }

  goToOutlineLine(line: number): void {
    preview.goToOutlineLine(this, line);
  }

  bindPreviewScroll(): void {
    preview.bindPreviewScroll(this);
  }

  bindVisualViewport(): void {
    preview.bindVisualViewport(this);
  }

  queuePreviewSync(line: number, mode: preview.SyncMode): void {
    preview.queuePreviewSync(this, line, mode);
  }

  syncPreview(line: number, mode: preview.SyncMode): void {
    preview.syncPreview(this, line, mode);
  }

  alignPreviewToCursor(): void {
    preview.alignPreviewToCursor(this);
  }

  alignPreviewToTopLine(): void {
    preview.alignPreviewToTopLine(this);
  }

  scheduleScrollSettle(): void {
    preview.scheduleScrollSettle(this);
  }

  /** Renders the preview again although nothing in its key changed. */
  rerenderPreview(): void {
    preview.rerenderPreview(this);
  }

  /** Resolves once the last render asked for is in the preview (renders run in a worker). */
  previewSettled(): Promise<void> {
    return preview.previewSettled(this);
  }

  // Wireframe diagrams and box-drawing conversion: the bodies live in wireframe/.

  /** Tools > Diagram > Insert Wireframe…: the dialog with the template. */
  insertWireframe(): void {
    wireframe.openWireframeDialog(this);
  }

  /** Tools > Diagram: the clipboard's box-drawing block as a table or a diagram at the cursor. */
  convertClipboardWireframe(): Promise<void> {
    return wireframe.convertClipboardBox(this, () => this.readClipboardText());
  }

  /** The diagram at the caret replaced by its box-drawing text. */
  wireframeToText(): void {
    wireframe.wireframeToText(this);
  }

  copyWireframePrompt(): Promise<void> {
    return wireframe.copyWirePrompt();
  }

  /** Diagrams in the preview on or off. */
  toggleWireframe(): void {
    wireframe.toggleWireframe(this);
  }

  /** Diagrams in the editor (and box conversion on paste) on or off. */
  toggleWireframeEdit(): void {
    wireframe.toggleWireframeEdit(this);
  }

  /** Puts the editor's diagrams in the current palette, or takes them out; every theme change calls it. */
  applyWireframeEdit(): void {
    wireframe.applyWireframeEdit(this);
  }

  /** The paste step of diagrams in the editor (step 2 of `handlePaste`): a converted box block, or null to fall through. */
  pasteWireframe(text: string): string | null {
    return wireframe.wireframePasteStep(this.state.wireframeEdit, text);
  }

  /** Whether the File menu offers quitting. */
  canQuit(): boolean {
    return typeof this.platform.close === "function";
  }

  /** Quits the application after saving what has a file; stops, and says why, when something would be lost. */
  async quit(): Promise<void> {
    await this.quitApp();
  }

  // Documents and tabs: the operations live in documents/ and files/, which work on the
  // App through the DocumentHost interface.

  /** The active document, or null. */
  active(): Document | null {
    return docs.activeDoc(this);
  }

  activate(id: number): void {
    docs.activate(this, id);
  }

  newFile(): number {
    return docs.newFile(this);
  }

  createDocument(args: { name?: string | null; text?: string | null } = {}): number {
    return docs.createDocument(this, args);
  }

  /** Throws "No active document" or "No document with id N". */
  resolveDoc(id?: number | null): Document {
    return docs.resolveDoc(this, id);
  }

  getDocumentText(id?: number | null): string | null {
    return docs.getDocumentText(this, id);
  }

  setDocumentText(text: string, id?: number | null): number {
    return docs.setDocumentText(this, text, id);
  }

  insertText(text: string, at: string | null | undefined, id?: number | null): void {
    docs.insertText(this, text, at, id);
  }

  /** The editor host's change hook. */
  onTextChange(text: string, change?: TextChange): void {
    docs.onTextChange(this, text, change);
  }

  syncAutoMode(doc: Document): void {
    docs.syncAutoMode(this, doc);
  }

  toggleMode(): void {
    docs.toggleMode(this);
  }

  moveDoc(id: number, index: number): void {
    docs.moveDoc(this, id, index);
  }

  moveItem<T>(list: readonly T[], from: number, to: number): T[] {
    return moveItem(list, from, to);
  }

  /** The line ending of new documents. */
  defaultEol(): Eol {
    return docs.defaultEol();
  }

  setEncoding(encoding: EncodingId): void {
    docs.setEncoding(this, encoding);
  }

  setEol(eol: Eol): void {
    docs.setEol(this, eol);
  }

  // Open, save and close.

  openFile(): Promise<void> {
    return files.doOpenFile(this, "text");
  }

  importPdf(): Promise<void> {
    return files.doOpenFile(this, "pdf");
  }

  doOpenFile(kind: "text" | "pdf"): Promise<void> {
    return files.doOpenFile(this, kind);
  }

  openPath(path: string): Promise<void> {
    return files.openPath(this, path);
  }

  openBytes(file: { path: string; name: string }, bytes: Uint8Array): Promise<void> {
    return files.openBytes(this, file, bytes);
  }

  save(): Promise<boolean> {
    return files.persist(this, false);
  }

  saveAs(): Promise<boolean> {
    return files.persist(this, true);
  }

  persist(saveAs: boolean): Promise<boolean> {
    return files.persist(this, saveAs);
  }

  persistDoc(doc: Document, saveAs: boolean, quiet = false): Promise<boolean> {
    return files.persistDoc(this, doc, saveAs, quiet);
  }

  suggestedSaveName(doc: Document): string {
    return files.saveNameFor(doc);
  }

  saveAll(): void {
    files.saveAll(this);
  }

  /** The MCP tool `save_document`. */
  saveDocument(id?: number | null): Promise<boolean> {
    return files.saveDocument(this, id);
  }

  closeDoc(id: number): Promise<void> {
    return files.confirmCloseDoc(this, id);
  }

  confirmCloseDoc(id: number): Promise<void> {
    return files.confirmCloseDoc(this, id);
  }

  removeDoc(index: number, exitWhenLast: boolean): Promise<void> {
    return files.removeDoc(this, index, exitWhenLast);
  }

  exitAfterLastTabClosed(): Promise<void> {
    return files.exitAfterLastTabClosed(this);
  }

  closeAll(): Promise<void> {
    return files.confirmCloseAll(this);
  }

  confirmCloseAll(): Promise<void> {
    return files.confirmCloseAll(this);
  }

  /** The MCP tool `close_document`. */
  closeDocument(id: number, force: boolean): Promise<boolean> {
    return files.closeDocument(this, id, force);
  }

  /** Answers whether the program is closing. */
  quitApp(): Promise<boolean> {
    return files.quitApp(this);
  }

  reopenWithEncoding(encoding: EncodingId): Promise<void> {
    return files.reopenWithEncoding(this, encoding);
  }

  // Recent files, the session snapshot and auto-save: the bodies live in session/.

  /** Puts a newly opened file first in the recent list. */
  rememberRecent(entry: RecentEntry): void {
    session.rememberRecent(this, entry);
  }

  openRecent(path: string): Promise<void> {
    return this.openPath(path);
  }

  clearRecent(): void {
    session.clearRecent(this);
  }

  /** Writes the snapshot of the open tabs now; answers whether it was stored. */
  saveSession(): Promise<boolean> {
    return session.saveSession(this);
  }

  /** The snapshot 1,200 ms from now, at most one pending. */
  scheduleSessionSave(): void {
    session.scheduleSessionSave(this);
  }

  cancelSessionSave(): void {
    session.cancelSessionSave(this);
  }

  /** Brings back the tabs of a snapshot; answers how many came back. */
  restoreSession(plan: session.RestorePlan): Promise<number> {
    return session.restoreSession(this, plan);
  }

  /** The start's restore: the session database, else the preference form read at start. */
  restoreAtStart(sessionPref: string | null): Promise<number> {
    return session.restoreAtStart(this, sessionPref);
  }

  scheduleAutoSave(): void {
    session.scheduleAutoSave(this);
  }

  runAutoSave(): Promise<number> {
    return session.runAutoSave(this);
  }

  toggleAutoSave(): void {
    session.toggleAutoSave(this);
  }

  openAutoSaveInterval(): void {
    session.openAutoSaveInterval(this);
  }

  // The page gets no "beforeunload" when the session ends it by a signal, only when it is
  // unloaded; a window hidden or closed shows as the page going hidden.
  private saveSessionOnLeave(): void {
    const save = () => void this.saveSession();
    window.addEventListener("beforeunload", save);
    window.addEventListener("pagehide", save);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") save();
    });
  }

  // Word export and PDF import load on first use: the first frame needs neither.

  /** Saves a document as a Word file through the save dialog; null when cancelled or failed. */
  async exportDocx(id?: number | null): Promise<{ path: string; warnings: string[] } | null> {
    const docx = await import("../docx");
    return docx.exportDocx(this, id);
  }

  /** A PDF's text as a new Markdown tab. */
  async importPdfBytes(file: { path: string; name: string }, bytes: Uint8Array): Promise<void> {
    const pdf = await import("../pdf-import");
    await pdf.importPdfBytes(this, file, bytes);
  }

  // Printing and PDF export: print/, loaded on first use.

  /** Lays a document (the active one unless given) out as sheets in the print container. */
  async preparePrint(doc?: Document | null): Promise<void> {
    (await loadPrint()).preparePrintFor(this, doc);
  }

  /** Ctrl+P and the File menu: the print preview, then the best print route. */
  async printDocument(): Promise<void> {
    await (await loadPrint()).printDocument(this);
  }

  async printViaBestRoute(pages?: number[] | null): Promise<void> {
    await (await loadPrint()).printViaBestRoute(this, pages);
  }

  /** Export as PDF (also the MCP tool export_pdf): the saved path, or null. */
  async exportPdf(id?: number | null): Promise<string | null> {
    return (await loadPrint()).exportPdf(this, id);
  }

  /** The print module itself, loaded on first use (tests and benchmarks drive its layout directly). */
  printModule(): ReturnType<typeof loadPrint> {
    return loadPrint();
  }

  /** The page's print event: a print the web view started by itself prints the active document. */
  handleBeforePrint(): void {
    loadedPrint()?.layOutForPrintEvent(this);
  }

  /** Flips start at logon; the state changes only when the native side accepted it. */
  async toggleAutostart(): Promise<void> {
    if (!this.platform.setAutostart) {
      toast("msg.autostartUnsupported");
      return;
    }
    const next = !this.state.autostart;
    if (!(await this.platform.setAutostart(next))) {
      toast("msg.autostartFailed");
      return;
    }
    this.state.autostart = next;
    this.renderMenubar();
    toast(next ? "msg.autostartOn" : "msg.autostartOff");
  }

  // Clipboard capture: the capture/ module, loaded on first use.

  /** Loads the capture module once; later calls share the first load, and a failed load is tried again. */
  loadCapture(): Promise<CaptureModule> {
    return this.capture.load();
  }

  /** "clipboard-watch": keeps a capture to offer, and offers it when the window is in front. */
  async handleClipboardWatch(capture: ClipboardCapture): Promise<void> {
    await (await this.loadCapture()).handleClipboardWatch(this, capture);
  }

  /** Offers the waiting capture in the page. */
  showPendingCapture(): void {
    if (!this.pendingCapture) return;
    void this.loadCapture().then((m) => m.showPendingCapture(this));
  }

  /** Opens a capture as a new tab ("clipboard-capture"). */
  async openClipboardPayload(capture: ClipboardCapture): Promise<void> {
    (await this.loadCapture()).openClipboardPayload(this, capture);
  }

  /** The first non-blank line of a text, for a prompt. */
  clipboardPreview(text: string): string {
    return clipboardPreview(text);
  }

  /** File > New from clipboard. */
  newFromClipboard(): Promise<void> {
    return this.readClipboardAndOpen();
  }

  async readClipboardAndOpen(): Promise<void> {
    await (await this.loadCapture()).readClipboardAndOpen(this);
  }

  /** Help > Clipboard diagnostics. */
  async showClipboardDiagnostics(): Promise<void> {
    await (await this.loadCapture()).showClipboardDiagnostics(this);
  }

  /** The clipboard's text, "" when there is none. */
  async readClipboardText(): Promise<string> {
    return (await this.loadCapture()).readClipboardText(this);
  }

  toggleClipboardWatch(): void {
    captureSettings.toggleClipboardWatch(this);
  }

  setClipboardMinChars(n: number): void {
    captureSettings.setClipboardMinChars(this, n);
  }

  /** The editor's paste hook: a replacement for the pasted text, or null to paste it as it is. */
  handlePaste(text: string, html: string | null): string | null {
    if (!this.capture.value) void this.loadCapture().catch(() => {});
    return pasteReplacement(this, text, html, this.capture.value?.convertClipboardContent ?? null);
  }

  // Sharing and copy-as: the share/ module.

  /** Shares the active document or its selection with a chat application (or the share sheet); returns at once. */
  shareDocument(targetId?: string): void {
    void share.shareDocument(this, targetId);
  }

  /** Copies the active document or its selection as plain text or as Markdown. */
  copyDocumentAs(kind: "text" | "markdown"): Promise<boolean | null> {
    return share.copyDocumentAs(this, kind);
  }

  /** Flips close-to-tray, stores it and tells the native side (neither awaited). */
  toggleCloseToTray(): void {
    const next = !this.state.closeToTray;
    this.state.closeToTray = next;
    void this.platform.setPref?.("closeToTray", next ? "on" : "off");
    void this.platform.setCloseToTray?.(next);
    this.renderMenubar();
    toast(next ? "msg.closeToTrayOn" : "msg.closeToTrayOff");
  }

  // Themes, fonts, zoom and the editor background: the bodies live in looks/.

  /** Puts the chosen theme's palette in place ("auto" follows the system). */
  applyTheme(): void {
    looks.applyTheme(this);
  }

  setTheme(id: ThemeId): void {
    looks.setTheme(this, id);
  }

  /** The menu bar's theme button: the next theme after the one in force. */
  toggleTheme(): void {
    looks.toggleTheme(this);
  }

  applyEditorPrefs(): void {
    looks.applyEditorPrefs(this);
  }

  persistEditorPrefs(): void {
    looks.persistEditorPrefs(this);
  }

  setFont(id: string): void {
    looks.setFont(this, id);
  }

  setCjkFont(id: string): void {
    looks.setCjkFont(this, id);
  }

  toggleWordWrap(): void {
    looks.toggleWordWrap(this);
  }

  setFontSize(px: number): void {
    looks.setFontSize(this, px);
  }

  zoomIn(): void {
    looks.zoomIn(this);
  }

  zoomOut(): void {
    looks.zoomOut(this);
  }

  resetZoom(): void {
    looks.resetZoom(this);
  }

  applyBackgroundScrim(): void {
    looks.applyBackgroundScrim(this);
  }

  setBackgroundImage(blob: Blob | null): void {
    looks.setBackgroundImage(this, blob);
  }

  applyBackground(): void {
    looks.applyBackground(this);
  }

  restoreBackground(): Promise<void> {
    return looks.restoreBackground(this);
  }

  /** View > Theme > Editor Background…: the dialog over the App's background operations. */
  openEditorBackground(): void {
    looks.showBackgroundDialog({
      current: () => ({
        name: this.state.background.active ? this.state.background.name : null,
        dim: this.state.background.dim,
        fit: this.state.background.fit,
        url: this.backgroundUrl,
        dark: this.state.resolvedTheme === "dark" || this.state.resolvedTheme === "blue",
      }),
      choose: () => looks.pickBackground(this),
      clear: () => looks.clearBackground(this),
      setDim: (dim) => looks.setBackgroundDim(this, dim),
      setFit: (fit) => looks.setBackgroundFit(this, fit),
    });
  }

  // The web view reports a light scheme whatever the desktop uses; the native side reads the
  // desktop's setting and tells the page. Without it, the web view's own answer is all there is.
  private followSystemColorScheme(): void {
    const platform = this.platform;
    if (!platform.getColorScheme) {
      this.media.addEventListener("change", () => looks.systemSchemeChanged(this, this.media.matches));
      return;
    }
    platform.onColorSchemeChange?.((scheme) => looks.systemSchemeChanged(this, scheme === "dark"));
    // Not awaited: a portal that is started on demand can take seconds to answer.
    void platform.getColorScheme().then((scheme) => looks.systemSchemeChanged(this, scheme === "dark"));
  }

  // About, privacy consent, welcome and tutorial: the dialogs and their texts load on first use.

  /** The consent form, waited for; an agreement is stored before this answers true. */
  async requestPrivacyConsent(): Promise<boolean> {
    const dialogs = await info.loadInfoDialogs();
    const agreed = await new Promise<boolean>((resolve) =>
      dialogs.showPrivacyDialog({ requireConsent: true, onAgree: () => resolve(true), onDisagree: () => resolve(false) }),
    );
    if (agreed) await info.recordPrivacyConsent(this.platform);
    return agreed;
  }

  /** After a refused consent the program ends. */
  async blockAfterPrivacyRefusal(): Promise<void> {
    await this.platform.close?.();
  }

  /** Help > Privacy Policy: the reading form. */
  openPrivacy(): Promise<void> {
    return this.withInfo((dialogs) => dialogs.showPrivacyDialog({ onOpenExternal: (url) => void this.openLink(url) }));
  }

  /** Help > Getting started…; every way out records that the welcome was seen. */
  showWelcome(): Promise<void> {
    const seen = () => void this.platform.setPref?.("onboardingSeen", "on");
    return this.withInfo((dialogs) =>
      dialogs.showWelcomeDialog({
        onStart: seen,
        onTutorial: () => {
          seen();
          void this.showTutorial();
        },
      }),
    );
  }

  /** At the end of the start: the welcome until it has been left once. */
  async maybeShowWelcome(): Promise<void> {
    if ((await this.pref("onboardingSeen")) === "on") return;
    await this.showWelcome();
  }

  /** Help > Markdown tutorial…, in the interface language (English for German and French). */
  showTutorial(): Promise<void> {
    return this.withInfo((dialogs) => dialogs.showTutorialDialog({ lang: this.state.lang }));
  }

  showAbout(): Promise<void> {
    return this.withInfo((dialogs) => dialogs.showAboutDialog());
  }

  private async withInfo(show: (dialogs: info.InfoDialogs) => unknown): Promise<void> {
    try {
      await show(await info.loadInfoDialogs());
    } catch (error) {
      logError("app", "打开对话框失败", error);
    }
  }

  /** An address for the system browser; when it cannot be handed over, it is copied instead. */
  private async openLink(url: string): Promise<void> {
    const opened = await (this.platform.openExternal?.(url) ?? Promise.resolve(false)).catch(() => false);
    if (!opened) this.linkFallback(url);
  }

  private linkFallback(url: string): void {
    void copyLinkForManualOpen(url, (key, vars) => toast(key, vars));
  }

  // Menus, bars, title and shortcuts: drawn by ui/.

  /** Draws the whole shell; at the end of the start and after a change of language. */
  renderAll(): void {
    surface.renderAll(this);
  }

  renderMenubar(): void {
    surface.renderMenubar(this.menubarEl, this);
  }

  renderToolbar(): void {
    surface.renderToolbar(this.toolbarEl, this);
  }

  renderTabbar(): void {
    surface.renderTabbar(this.tabbarEl, this);
  }

  renderTabActions(): void {
    surface.renderTabActions(this.tabActionsEl, this);
  }

  renderStatusbar(): void {
    surface.renderStatusbar(this.statusEl, this);
  }

  /** Applies the active document's view mode to the panes, view bar and handle. */
  renderPanes(): void {
    surface.renderPanes(this);
  }

  /** Title, editability, tab bar, status bar and the delayed preview and outline, after any change. */
  renderText(): void {
    surface.renderText(this);
  }

  isNarrow(): boolean {
    return this.narrow.matches;
  }

  setViewMode(mode: ViewMode): void {
    surface.setViewMode(this, mode);
  }

  toggleSplit(): void {
    surface.toggleSplit(this);
  }

  toolbarMode(): ToolbarMode {
    return this.toolbarModeValue;
  }

  setToolbarMode(mode: ToolbarMode): void {
    surface.setToolbarMode(this, mode);
  }

  bindTabbar(): void {
    surface.bindTabbar(this.tabbarEl, this);
  }

  bindShortcuts(): void {
    surface.bindShortcuts(this);
  }

  bindZoomWheel(): void {
    surface.bindZoomWheel(this, requireElement("editor"));
  }

  /**
   * The editor's context-menu hook: the editing and share entries at the pointer, and
   * the table entries when the line under it belongs to a table. Before the table
   * tools have loaded, the menu shows once they have.
   */
  handleEditorContextMenu(info: EditorContextMenuInfo): boolean {
    const tables = this.tables.value;
    if (tables) return surface.handleEditorContextMenu(this, info, tables.tableContextItems(this, info));
    void this.loadTables().then(
      (loaded) => surface.handleEditorContextMenu(this, info, loaded.tableContextItems(this, info)),
      () => surface.handleEditorContextMenu(this, info),
    );
    return true;
  }

  // Table editing: the tools live in tables/, a chunk of their own loaded on first use.

  /** Loads the table tools once; a failed load is logged and tried again at the next use. */
  loadTables(): Promise<TablesModule> {
    return this.tables.load().catch((error: unknown) => {
      logError("table", "加载表格工具失败", error);
      throw error;
    });
  }

  /** The insert-table form of the tool bars. */
  async openInsertTable(): Promise<void> {
    (await this.loadTables()).openInsertTable(this, formDialog);
  }

  /** Inserts a `rows` × `columns` table at the selection (rows count the header). */
  async insertTable(rows: number, columns: number): Promise<void> {
    (await this.loadTables()).insertTable(this, rows, columns);
  }

  /** The table entries of the editor's context menu. */
  async tableMenu(position: TablePosition, lines: readonly string[]): Promise<ContextMenuEntry[]> {
    return (await this.loadTables()).tableMenu(this, position, lines);
  }

  async selectCell(line: number, column: number): Promise<void> {
    (await this.loadTables()).selectCell(this, line, column);
  }

  async selectTableColumn(position: TablePosition): Promise<void> {
    (await this.loadTables()).selectTableColumn(this, position);
  }

  async selectTableBlock(position: TablePosition): Promise<void> {
    (await this.loadTables()).selectTableBlock(this, position);
  }

  async removeTable(position: TablePosition, lines: readonly string[]): Promise<void> {
    (await this.loadTables()).removeTable(this, position, lines);
  }

  /** Switches the interface language and redraws the shell in it. */
  setLanguage(id: LangId): void {
    this.state.lang = id;
    setUiLanguage(id);
    void this.platform.setPref?.("lang", id);
    void this.platform.setInterfaceLanguage?.(id);
    this.editor.setPhrases(SEARCH_PHRASES[id]);
    this.renderAll();
  }

  // Spell checking and auto-correction: spell/. The checker runs in a worker started at
  // the first check; auto-correction is loaded by its command.

  /** What the spell marks need, fresh for each check. */
  spellContext(): spell.SpellContext {
    return spell.spellContext(this);
  }

  /** The spell marks' editor extension, built once. */
  spellExtension(): Extension {
    return spell.spellExtension(this);
  }

  rebuildSpellSet(): void {
    spell.rebuildSpellSet(this);
  }

  /** Puts the spell marks into the editor while spell checking is on; redraws the status bar. */
  applySpellCheck(): void {
    spell.applySpellCheck(this);
  }

  rememberSpellWord(key: spell.SpellListKey, list: spell.SpellListName, word: string): void {
    spell.rememberSpellWord(this, key, list, word);
  }

  /** Tools > Spell check and the status bar's item. */
  toggleSpellCheck(): void {
    spell.toggleSpellCheck(this);
  }

  /** Tools > Auto-correct document: the selection, or the whole text when nothing is selected. */
  async autocorrectDocument(): Promise<void> {
    const { autocorrectDocument } = await import("../spell/autocorrect-command");
    autocorrectDocument(this, (key, params) => toast(key, params));
  }

  /** The run-log viewer of the Help menu; its text is saved through the native save dialog. */
  openLog(): void {
    showLogDialog({
      save: (text) => saveLogText(text, (bytes) => this.platform.saveFile?.(null, bytes) ?? Promise.resolve(null)),
    });
  }

  /** A fresh 32-character token for the LAN and MCP endpoints. */
  randomToken(): string {
    return randomToken();
  }

  // MCP: the action registry, the endpoint and its diagnostics live in mcp/.

  /** A fresh context for one action call. */
  actionContext(): mcp.ActionContext<App> {
    return { app: this };
  }

  /** Runs a named action with validated arguments, as an MCP client would. */
  invokeAction(name: string, args?: unknown): Promise<unknown> {
    return this.actions.invoke(name, args, this.actionContext());
  }

  /** Starts the MCP relay and shows the outcome in the state and the status bar. */
  startMcp(): Promise<void> {
    return mcp.startMcpEndpoint(this);
  }

  stopMcp(): Promise<void> {
    return mcp.stopMcpEndpoint(this);
  }

  /** The menu entry of the MCP diagnostics. */
  openMcpDoctor(): void {
    void this.showMcpDoctor();
  }

  showMcpDoctor(): Promise<void> {
    return mcp.showMcpDoctor(this);
  }

  /** Copies a client configuration: "opencode", or the "claude" form for any other kind. */
  copyMcpConfig(kind: string): void {
    void this.copyMcpConfigText(kind);
  }

  copyMcpConfigText(kind: string): Promise<boolean> {
    return mcp.copyMcpConfigText(this.platform, kind);
  }

  /** The editor's main selection and the caret (the MCP tool get_selection). */
  getSelection(): editing.SelectionInfo {
    return editing.getSelection(this);
  }

  /** Find/replace edits on a document as one change (the MCP tool apply_edits). */
  applyEdits(edits: unknown, id?: number | null): editing.ApplyEditsResult {
    return editing.applyEdits(this, edits, id);
  }

  // LAN inbox, outbox and pairing: the routes, the pairing page and dialog live in lan/.

  /** The subscriber of "lan-inbox". */
  handleLanRequest(id: string, body: string, route: LanRoute): void {
    lan.handleLanRequest(this, id, body, route);
  }

  handleLanInbox(id: string, body: string): void {
    lan.handleLanInbox(this, id, body);
  }

  /** A document from the phone as a new tab; answers its id. */
  adoptIncoming(payload: lan.LanPayload): number {
    return lan.adoptIncoming(this, payload);
  }

  respondWhoami(id: string): void {
    lan.respondWhoami(this, id);
  }

  respondPairCode(id: string, body: string): void {
    lan.respondPairCode(this, id, body);
  }

  respondPairPage(id: string): void {
    lan.respondPairPage(this, id);
  }

  /** Starts the LAN endpoint; from then on it starts at every launch. */
  startLanInbox(): Promise<void> {
    return lan.startLanInbox(this);
  }

  restartLanInbox(): Promise<void> {
    return lan.restartLanInbox(this);
  }

  refreshLanAddresses(): Promise<void> {
    return lan.refreshLanAddresses(this);
  }

  /** Tools > LAN > Send to phone. */
  sendCurrentToPhone(): Promise<void> {
    return lan.sendCurrentToPhone(this);
  }

  armOutbox(doc: Document): Promise<void> {
    return lan.armOutbox(this, doc);
  }

  clearOutbox(): void {
    lan.clearOutbox(this);
  }

  /** Tools > LAN > LAN pairing, and the running LAN status item. */
  openLanPairing(): Promise<void> {
    return lan.openLanPairing(this);
  }

  // Editing commands of the menus, tool bar and shortcuts: the operations live in commands/.

  undo(): void {
    editing.undo(this);
  }

  redo(): void {
    editing.redo(this);
  }

  selectAll(): void {
    editing.selectAll(this);
  }

  copy(): Promise<void> {
    return editing.copy(this);
  }

  cut(): Promise<void> {
    return editing.cut(this);
  }

  paste(): Promise<void> {
    return editing.paste(this);
  }

  /** F5 and the Edit menu: the local date and time at the selection. */
  insertDateTime(): void {
    editing.insertDateTime(this);
  }

  toggleLinePrefix(pattern: RegExp, prefix: string): void {
    editing.toggleLinePrefix(this, pattern, prefix);
  }

  wrapSelection(before: string, after: string): void {
    editing.wrapSelection(this, before, after);
  }

  insertSnippet(text: string, caret: number): void {
    editing.insertSnippet(this, text, caret);
  }

  insertLink(): void {
    editing.insertLink(this);
  }

  insertImage(): void {
    editing.insertImage(this);
  }

  /** Find and Replace: CodeMirror's search panel holds both fields. */
  openSearch(): void {
    editing.openSearch(this);
  }

  openGotoLine(): void {
    editing.openGotoLine(this);
  }

  /** What plugin buttons and the formula panel work with. */
  pluginContext() {
    return editing.pluginContext(this);
  }

  /**
   * Opens a web or mail address outside the program, for links that views of their own
   * (the formula field) open; another address does nothing. Where it cannot be opened,
   * it is copied and a toast says so, as for links in the page.
   */
  openExternalLink(url: string): void {
    if (!EXTERNAL_LINK_RE.test(url)) return;
    const fallback = () => void copyLinkForManualOpen(url, (key, vars) => toast(key, vars));
    void (this.platform.openExternal?.(url) ?? Promise.resolve(false)).then((opened) => {
      if (!opened) fallback();
    }, fallback);
  }

  // The formula panel: formula/, with the panel and MathLive loaded on first opening.

  /** Tools > Insert Formula and Ctrl+M. */
  openFormula(): Promise<void> {
    return openFormula(this.pluginContext());
  }

  private pref(key: string): Promise<string | null> {
    return this.platform.getPref ? this.platform.getPref(key) : Promise.resolve(null);
  }

  private async readStartPreferences(): Promise<StartPrefs> {
    const values = await Promise.all(START_PREF_KEYS.map((key) => this.pref(key)));
    const stored = new Map<string, string | null>(START_PREF_KEYS.map((key, i) => [key, values[i]]));
    const prefs = readStartPrefs((key) => stored.get(key));
    const s = this.state;
    s.theme = prefs.theme;
    s.lang = prefs.lang;
    s.editor = {
      wrap: prefs.wrap,
      fontSize: prefs.editorFontSize,
      fontFamily: prefs.editorFontFamily,
      cjkFont: prefs.editorCjkFont,
    };
    s.recent = session.parseRecent(prefs.recent);
    s.autoSave = prefs.autoSave;
    s.autoSaveInterval = prefs.autoSaveInterval;
    s.spell = { enabled: prefs.spellEnabled, words: prefs.spellWords, ignore: prefs.spellIgnore };
    this.rebuildSpellSet();
    // The preview hands the flag to the pipeline with each text.
    s.previewBreaks = prefs.previewBreaks;
    s.background = { ...s.background, dim: prefs.bgDim, fit: prefs.bgFit, name: prefs.bgName };
    s.closeToTray = prefs.closeToTray;
    void this.platform.setCloseToTray?.(s.closeToTray);
    s.autostart = this.platform.getAutostart ? await this.platform.getAutostart() : false;
    s.clipboardWatch = prefs.clipboardWatch;
    void this.platform.setClipboardWatch?.(s.clipboardWatch);
    s.clipboardMinChars = prefs.clipboardMinChars;
    void this.platform.setClipboardMinChars?.(s.clipboardMinChars);
    return prefs;
  }

  private installListeners(): void {
    const platform = this.platform;
    this.followSystemColorScheme();
    this.bindShortcuts();
    this.bindTabbar();
    const refused = (text: string) => files.reportFailure("打开文件失败", text);
    platform.onOpenFile?.((path) => void this.openPath(path), refused);
    platform.onDropPaths?.((paths) => {
      for (const path of paths) void this.openPath(path);
    }, refused);
    this.narrow.addEventListener("change", () => {
      this.renderPanes();
      surface.syncOutlineColumn(this);
    });
    this.bindVisualViewport();
    this.bindPreviewScroll();
    this.state.mcp.supported = typeof platform.startMcpServer === "function";
    // Attached before the relay starts, so no request arrives unanswered.
    mcp.attachMcpHandler(platform, this.mcpHandler);
    platform.onClipboardCapture?.((capture) => void this.openClipboardPayload(capture));
    platform.onClipboardCaptureError?.((reason) => toast("clipboard.failed", { reason }));
    // Every way out of the native side (tray, close button, signals) comes here.
    platform.onTrayQuit?.(() => void this.quit());
    platform.onClipboardWatch?.((capture) => void this.handleClipboardWatch(capture));
    platform.onCaptureToastDismiss?.(() => {
      this.pendingCapture = null;
    });
    // The Platform itself writes the run-log entry; nothing else to do.
    platform.onCaptureToastError?.(() => {});
    window.addEventListener("focus", () => {
      void platform.closeCaptureToast?.();
      setTimeout(() => this.showPendingCapture(), CAPTURE_OFFER_DELAY_MS);
    });
  }

  private setFeatureFlags(): void {
    const s = this.state;
    s.canPrint = typeof this.platform.print === "function";
    s.lan.inboxSupported = typeof this.platform.startLanInbox === "function";
    s.lan.outboxSupported = s.lan.inboxSupported;
  }

  private async readLanAndViewPreferences(): Promise<void> {
    const [lanName, lanToken, lanOn] = await Promise.all(["lanName", "lanToken", "lanOn"].map((k) => this.pref(k)));
    this.lanName = (lanName ?? "").trim();
    const [outlineOn, wireframeOn, wireframeEdit] = await Promise.all(
      ["outlineOn", "wireframeOn", "wireframeEdit"].map((k) => this.pref(k)),
    );
    this.state.outline = outlineOn === "1";
    this.state.wireframe = wireframeOn !== "0";
    wireframe.setWireframeRendering(this.state.wireframe);
    this.state.wireframeEdit = wireframeEdit === "1";
    this.applyWireframeEdit();
    if (!this.state.lan.inboxSupported) return;
    if (isValidToken(lanToken)) {
      this.lanTokenValue = lanToken;
    } else {
      this.lanTokenValue = this.randomToken();
      await this.platform.setPref?.("lanToken", this.lanTokenValue);
    }
    this.platform.onLanInbox?.((id, payload, route) => this.handleLanRequest(id, payload ?? "", route));
    void this.refreshLanAddresses();
    if (lanOn === "1") await this.startLanInbox();
  }

  private async readToolbarMode(): Promise<void> {
    this.toolbarModeValue = (await this.pref("toolbarMode")) === "syntax" ? "syntax" : "actions";
  }

  // Last of the start-up, so a file named on the command line opens after the
  // restored tabs and becomes the active one.
  private async openStartupFile(): Promise<void> {
    if (!this.platform.takeStartupFile) return;
    const path = await this.platform.takeStartupFile((text) => files.reportFailure("打开文件失败", text));
    if (path) await this.openPath(path);
  }
}
