import type {
  BackgroundState,
  Cursor,
  Document,
  EditorSettings,
  LangId,
  LanUiState,
  McpStatus,
  RecentEntry,
  ShareCapabilities,
  SpellState,
  ThemeId,
} from "./types";

/** The App's state record: what menus, bars and the other modules read. */
export interface AppState {
  /** Open tabs in tab order. */
  docs: Document[];
  /** Id of the active document; 0 means none. */
  activeId: number;
  theme: ThemeId;
  /** The theme in effect once "auto" is resolved. */
  resolvedTheme: Exclude<ThemeId, "auto">;
  lang: LangId;
  cursor: Cursor;
  editor: EditorSettings;
  background: BackgroundState;
  autoSave: boolean;
  /** Seconds. */
  autoSaveInterval: number;
  /** Milliseconds since 1970 of the last successful auto-save, or null. */
  lastAutoSaveAt: number | null;
  spell: SpellState;
  /** Single line breaks become breaks in the preview. */
  previewBreaks: boolean;
  /** Outline column shown. */
  outline: boolean;
  canPrint: boolean;
  /** Closing the main window or the last tab hides to the tray. */
  closeToTray: boolean;
  /** Start at logon, as last read or set by the page. */
  autostart: boolean;
  clipboardWatch: boolean;
  /** Minimum length of a watched capture: 0, 10, 20 or 30. */
  clipboardMinChars: number;
  recent: RecentEntry[];
  platformKind: string;
  mcp: McpStatus;
  lan: LanUiState;
  share: ShareCapabilities;
  /** Wireframe fences render as diagrams. */
  wireframe: boolean;
  wireframeEdit: boolean;
}

/** A fresh state with every field at its initial value. */
export function createInitialState(): AppState {
  return {
    docs: [],
    activeId: 0,
    theme: "pi",
    resolvedTheme: "pi",
    lang: "zh-CN",
    cursor: { line: 1, col: 1 },
    editor: { wrap: true, fontSize: 16, fontFamily: "system", cjkFont: "wenkai" },
    background: { active: false, name: null, dim: 0.4, fit: "cover" },
    autoSave: true,
    autoSaveInterval: 30,
    lastAutoSaveAt: null,
    spell: { enabled: false, ignore: [], words: [] },
    previewBreaks: true,
    outline: false,
    canPrint: false,
    closeToTray: true,
    autostart: false,
    clipboardWatch: false,
    clipboardMinChars: 20,
    recent: [],
    platformKind: "web",
    mcp: { supported: false, running: false, endpoint: null },
    lan: { inboxSupported: false, outboxSupported: false, running: false, port: null, addresses: [], outbox: null },
    share: { osSheet: false, targets: [] },
    wireframe: true,
    wireframeEdit: false,
  };
}
