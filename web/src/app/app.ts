import { selectPlatform, type Platform } from "../platform";
import { attachLogStore, logEnvironment, logInfo, setUiLanguage } from "../shell";
import { requireElement } from "./dom";
import { toast } from "./hooks";
import { PluginRegistry } from "./plugin-registry";
import { readStartPrefs, START_PREF_KEYS, type StartPrefs } from "./start-prefs";
import { createInitialState, type AppState } from "./state";
import { isValidToken, randomToken } from "./token";
import type { ClipboardCapture } from "../platform";
import type { ToolbarMode } from "./types";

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
  // LATER(mcp): `actions`, a new ActionRegistry.
  readonly media: MediaQueryList = matchMedia("(prefers-color-scheme: dark)");
  readonly narrow: MediaQueryList = matchMedia(App.NARROW_QUERY);
  readonly coarse: MediaQueryList = matchMedia("(hover: none) and (pointer: coarse)");
  lanName = "";
  lanTokenValue = "";
  lanPairCode: unknown = null;
  lanOutbox: unknown = null;
  /** A watched capture waiting to be offered. */
  pendingCapture: ClipboardCapture | null = null;
  readonly platform: Platform;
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
  previewAnchors: unknown[] = [];
  lineRanges: unknown[] = [];
  previewRenderTimer: ReturnType<typeof setTimeout> | null = null;
  outlineTimer: ReturnType<typeof setTimeout> | null = null;
  previewKey: unknown = null;
  previewSyncFrame: number | null = null;
  pendingSync: { line: number; mode: "nearest" | "top" } | null = null;
  lastEditorScrollTop = 0;
  scrollSettleTimer: ReturnType<typeof setTimeout> | null = null;
  previewToEditorFrame: number | null = null;
  /** Which pane the user last touched. */
  scrollSource: "editor" | "preview" | null = null;
  spellSet = new Set<string>();
  spellLinter: unknown = null;
  /** Object address of the editor background image. */
  backgroundUrl: string | null = null;

  // Provided by the open/save and capture modules; the start-up calls them only once present.
  declare openPath?: (path: string) => Promise<void>;
  declare showPendingCapture?: () => void;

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
    // LATER(editor): create `editor` on #editor with the text, caret, scroll, context-menu and paste hooks.
    // LATER(links): interceptLinks with the Platform's openExternal and the copy-and-toast fallback.
    // LATER(plugins): register "formula" and "wireframe" in `registry`.
    // LATER(mcp): register the MCP tools in `actions`, then `registry.contributedActions()`.
    // LATER(mcp): create `mcpHandler` over `actions` with `actionContext()`.
  }

  /** The start-up sequence; rejects when a step throws. */
  async init(): Promise<void> {
    await attachLogStore({ get: (key) => this.pref(key), set: (key, value) => this.platform.setPref?.(key, value) ?? Promise.resolve() });
    logInfo("app", "开始初始化", "platform=" + this.platform.kind);
    // LATER(consent): privacy consent; on refusal blockAfterPrivacyRefusal() and end here.
    const prefs = await this.readStartPreferences();
    setUiLanguage(this.state.lang);
    // LATER(looks): theme, editor settings, stored background (awaited), spell checking,
    // the editor's search phrases, the zoom wheel.
    this.installListeners();
    this.setFeatureFlags();
    await this.readLanAndViewPreferences();
    // LATER(share): state.share = the sharing capabilities (awaited).
    this.logStartEnvironment();
    // LATER(print): window "beforeprint" → preparePrint.
    await this.readToolbarMode();
    // LATER(bars): renderAll().
    // LATER(session): restore from prefs.session, else newFile().
    // LATER(auto-save): start auto-save; save the session on "beforeunload".
    // LATER(mcp): when state.mcp.supported, start the MCP endpoint (awaited).
    // LATER(welcome): the welcome dialog when not seen yet (not awaited).
    await this.openStartupFile();
  }

  private logStartEnvironment(): void {
    const viewport = window.visualViewport;
    // LATER(looks): the editor's real font stack and the CJK font families come with the looks module.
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
        fontStack: this.state.editor.fontFamily,
      },
      {},
    );
  }

  /** Whether the File menu offers quitting. */
  canQuit(): boolean {
    return typeof this.platform.close === "function";
  }

  /** Quits the application. */
  async quit(): Promise<void> {
    // LATER(files): save every modified document that has a path and the session first (quitApp).
    await this.platform.close?.();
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
    // LATER(menus): re-render the menu bar.
    toast(next ? "msg.autostartOn" : "msg.autostartOff");
  }

  /** Flips close-to-tray, stores it and tells the native side (neither awaited). */
  toggleCloseToTray(): void {
    const next = !this.state.closeToTray;
    this.state.closeToTray = next;
    void this.platform.setPref?.("closeToTray", next ? "on" : "off");
    void this.platform.setCloseToTray?.(next);
    // LATER(menus): re-render the menu bar.
    toast(next ? "msg.closeToTrayOn" : "msg.closeToTrayOff");
  }

  /** A fresh 32-character token for the LAN and MCP endpoints. */
  randomToken(): string {
    return randomToken();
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
    // LATER(recent): state.recent = parseRecent(prefs.recent).
    s.autoSave = prefs.autoSave;
    s.autoSaveInterval = prefs.autoSaveInterval;
    s.spell = { enabled: prefs.spellEnabled, words: prefs.spellWords, ignore: prefs.spellIgnore };
    // LATER(spell): rebuildSpellSet().
    s.previewBreaks = prefs.previewBreaks;
    // LATER(markdown): hand previewBreaks to the Markdown pipeline.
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
    // LATER(themes): system colour scheme change → re-apply an "auto" theme and re-render the menu bar.
    // LATER(shortcuts): bindShortcuts(); LATER(bars): bindTabbar().
    platform.onOpenFile?.((path) => void this.openPath?.(path));
    platform.onDropPaths?.((paths) => {
      for (const path of paths) void this.openPath?.(path);
    });
    // LATER(bars): narrow query change → renderPanes().
    // LATER(preview): bindVisualViewport(), bindPreviewScroll().
    this.state.mcp.supported = typeof platform.startMcpServer === "function";
    // LATER(mcp): connect onMcpInvoke to mcpHandler.
    // LATER(capture): onClipboardCapture → openClipboardPayload.
    platform.onClipboardCaptureError?.((reason) => toast("clipboard.failed", { reason }));
    platform.onTrayQuit?.(() => void this.quit());
    // LATER(capture): onClipboardWatch → handleClipboardWatch.
    platform.onCaptureToastDismiss?.(() => {
      this.pendingCapture = null;
    });
    // The Platform itself writes the run-log entry; nothing else to do.
    platform.onCaptureToastError?.(() => {});
    window.addEventListener("focus", () => {
      void platform.closeCaptureToast?.();
      setTimeout(() => this.showPendingCapture?.(), CAPTURE_OFFER_DELAY_MS);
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
    // LATER(wireframe): hand state.wireframe to the diagram renderer.
    this.state.wireframeEdit = wireframeEdit === "1";
    // LATER(wireframe): apply state.wireframeEdit.
    if (!this.state.lan.inboxSupported) return;
    if (isValidToken(lanToken)) {
      this.lanTokenValue = lanToken;
    } else {
      this.lanTokenValue = this.randomToken();
      await this.platform.setPref?.("lanToken", this.lanTokenValue);
    }
    // LATER(lan): onLanInbox → handleLanRequest; refresh the LAN addresses (not awaited).
    // LATER(lan): when lanOn is "1", start the LAN inbox (awaited).
  }

  private async readToolbarMode(): Promise<void> {
    this.toolbarModeValue = (await this.pref("toolbarMode")) === "syntax" ? "syntax" : "actions";
  }

  // Last of the start-up, so a file named on the command line opens after the
  // restored tabs and becomes the active one.
  private async openStartupFile(): Promise<void> {
    if (!this.platform.takeStartupFile) return;
    const path = await this.platform.takeStartupFile();
    if (path) await this.openPath?.(path);
  }
}
