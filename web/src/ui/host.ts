import type { PluginToolbarButton } from "../app/plugin-registry";
import type { AppState } from "../app/state";
import type { Document, ThemeId, ToolbarMode, ViewMode } from "../app/types";
import type { EncodingId } from "../documents/encoding";
import type { Eol } from "../documents/encoding-eol";
import type { Platform } from "../platform";
import type { LanguageId } from "../shell/i18n/languages";

/** What the bars use of the page's editor; every operation may be missing. */
export interface UiEditor {
  /** The text of the main selection. */
  getSelection?(): string;
  /** Read-only with a placeholder hint, or editable with none. */
  setEditable?(editable: boolean, hint?: string): unknown;
  focus?(): void;
}

/**
 * The App methods that menus, tool bars, bars and shortcuts run. All are optional:
 * a feature that is not on the page yet leaves its entries drawn but disabled, and a
 * shortcut without its method does nothing.
 */
export interface UiCommands {
  newFile?(): unknown;
  newFromClipboard?(): unknown;
  openFile?(): unknown;
  importPdf?(): unknown;
  openRecent?(path: string): unknown;
  clearRecent?(): unknown;
  save?(): unknown;
  saveAs?(): unknown;
  saveAll?(): unknown;
  exportDocx?(): unknown;
  exportPdf?(): unknown;
  printDocument?(): unknown;
  activate?(id: number): unknown;
  closeDoc?(id: number): unknown;
  closeAll?(): unknown;
  moveDoc?(id: number, index: number): unknown;
  quit?(): unknown;
  toggleMode?(): unknown;
  setEncoding?(encoding: EncodingId): unknown;
  setEol?(eol: Eol): unknown;
  reopenWithEncoding?(encoding: EncodingId): unknown;

  undo?(): unknown;
  redo?(): unknown;
  cut?(): unknown;
  copy?(): unknown;
  paste?(): unknown;
  selectAll?(): unknown;
  openSearch?(): unknown;
  openGotoLine?(): unknown;
  insertDateTime?(): unknown;
  toggleLinePrefix?(pattern: RegExp, prefix: string): unknown;
  wrapSelection?(before: string, after: string): unknown;
  insertSnippet?(text: string, caret: number): unknown;
  insertLink?(): unknown;
  insertImage?(): unknown;
  openInsertTable?(): unknown;

  setViewMode?(mode: ViewMode): unknown;
  toggleSplit?(): unknown;
  toggleOutline?(): unknown;
  toggleWordWrap?(): unknown;
  togglePreviewBreaks?(): unknown;
  zoomIn?(): unknown;
  zoomOut?(): unknown;
  resetZoom?(): unknown;
  setFont?(id: string): unknown;
  setCjkFont?(id: string): unknown;
  setTheme?(id: ThemeId): unknown;
  toggleTheme?(): unknown;
  openEditorBackground?(): unknown;

  openFormula?(): unknown;
  insertWireframe?(): unknown;
  convertClipboardWireframe?(): unknown;
  wireframeToText?(): unknown;
  copyWireframePrompt?(): unknown;
  toggleWireframe?(): unknown;
  toggleWireframeEdit?(): unknown;
  toggleSpellCheck?(): unknown;
  autocorrectDocument?(): unknown;
  toggleAutoSave?(): unknown;
  openAutoSaveInterval?(): unknown;
  toggleClipboardWatch?(): unknown;
  setClipboardMinChars?(chars: number): unknown;
  sendCurrentToPhone?(): unknown;
  openLanPairing?(): unknown;
  startLanInbox?(): unknown;
  copyMcpConfig?(kind: string): unknown;
  openMcpDoctor?(): unknown;
  startMcp?(): Promise<void>;
  shareDocument?(targetId?: string): unknown;
  copyDocumentAs?(kind: "text" | "markdown"): unknown;
  toggleCloseToTray?(): unknown;
  toggleAutostart?(): unknown;
  setLanguage?(id: LanguageId): unknown;

  showWelcome?(): unknown;
  showTutorial?(): unknown;
  openPrivacy?(): unknown;
  showAbout?(): unknown;
  showClipboardDiagnostics?(): unknown;
  openLog?(): unknown;

  setToolbarMode?(mode: ToolbarMode): unknown;
}

/** The names of the App methods that menu entries and buttons name. */
export type UiCommandName = keyof UiCommands;
/** The arguments of one of them. */
export type UiCommandArgs<M extends UiCommandName> = Parameters<NonNullable<UiCommands[M]>>;

/** Redraws and timers of other parts that the bars start; each may be missing. */
export interface UiRenderHooks {
  scheduleSessionSave?(): unknown;
  schedulePreviewRender?(): unknown;
  scheduleOutlineRender?(): unknown;
  flushPreviewRender?(): unknown;
  renderOutlineNow?(): unknown;
  renderMenubar?(): unknown;
  renderToolbar?(): unknown;
  renderTabbar?(): unknown;
  renderStatusbar?(): unknown;
  renderPanes?(): unknown;
  /** The context that plugin tool buttons get. */
  pluginContext?(): unknown;
}

/** The part of the `App` that the menus, tool bars, bars and shortcuts work on. */
export interface UiApp extends UiCommands, UiRenderHooks {
  readonly state: AppState;
  readonly platform: Platform;
  readonly registry: { toolbarButtons(): readonly PluginToolbarButton<unknown>[] };
  readonly editor?: UiEditor | null;
  readonly narrow: Pick<MediaQueryList, "matches">;
  readonly coarse: Pick<MediaQueryList, "matches">;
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
  toolbarModeValue: ToolbarMode;
  active(): Document | null;
  canQuit(): boolean;
  randomToken(): string;
}

/** Whether the App has `method` now. */
export function hasCommand(app: UiApp, method: UiCommandName): boolean {
  return typeof app[method] === "function";
}

/** Runs `method` with `args` when the App has it; answers what it answered, or undefined. */
export function runCommand<M extends UiCommandName>(app: UiApp, method: M, ...args: UiCommandArgs<M>): unknown {
  const fn = app[method] as ((...a: UiCommandArgs<M>) => unknown) | undefined;
  return typeof fn === "function" ? fn.apply(app, args) : undefined;
}

/** Closes the active tab with the usual questions; nothing without one. */
export function closeActive(app: UiApp): unknown {
  const doc = app.active();
  return doc ? runCommand(app, "closeDoc", doc.id) : undefined;
}
