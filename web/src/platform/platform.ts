import type {
  ClipboardCapture,
  ColorScheme,
  DirEntry,
  LanRoute,
  OpenedFile,
  PortInfo,
  PrintOutcome,
  RelayOptions,
  SavedFile,
  SaveOptions,
  SaveTarget,
  ShareToAnswer,
  ShareTarget,
} from "./types";

/**
 * The page's interface to the native side. Every method is optional: callers test
 * that a method exists before they call it, so a feature whose method is missing
 * simply does not appear. Methods whose failure would only disturb the interface
 * answer a neutral value instead (see each method); the file, relay, startup-file
 * and close methods reject with the native error text unchanged.
 */
export interface Platform {
  /** Lower-case word naming the back end; shown in the status bar and run log. */
  readonly kind: string;
  /** Open dialog for one file of `kind` ("text" by default), then reads it; null when cancelled. */
  openFile?(kind?: string): Promise<OpenedFile | null>;
  /** Writes to the document's path, or asks for one first; null when the dialog was cancelled. */
  saveFile?(doc: SaveTarget | null, bytes: Uint8Array, options?: SaveOptions): Promise<SavedFile | null>;
  readFile?(path: string): Promise<Uint8Array>;
  listDir?(path: string): Promise<DirEntry[]>;
  /** The page's own print function. */
  print?(): void;
  /** Path of a PDF written for printing; null on failure. */
  printPdf?(): Promise<string | null>;
  /** Path of a PDF written to the output folder; null on failure. */
  savePdf?(): Promise<string | null>;
  /** Path chosen in a save dialog and written; null when cancelled or on failure. */
  savePdfAs?(suggested: string): Promise<string | null>;
  /** Prints `path` (all pages when `pages` is absent); null on failure. */
  printPdfDialog?(path: string, pages?: number[] | null): Promise<PrintOutcome | null>;
  /** Installed chat applications; [] on failure. */
  shareTargets?(): Promise<ShareTarget[]>;
  /** Raises or starts a chat application; null on failure or an unknown answer. */
  shareTo?(targetId: string, text?: string): Promise<ShareToAnswer | null>;
  /** The executable's path; null when unknown or on failure. */
  appPath?(): Promise<string | null>;
  /**
   * Hides the main window to the tray. False when it stays: no tray icon could bring it back
   * (no tray host), or the call failed.
   */
  hide?(): Promise<boolean>;
  /** Failures are swallowed. */
  setCloseToTray?(enabled: boolean): Promise<void>;
  /** Whether the program starts at logon; false on failure. */
  getAutostart?(): Promise<boolean>;
  /** True when changed, false on failure. */
  setAutostart?(enabled: boolean): Promise<boolean>;
  /**
   * The native side asks the page to quit: the tray's quit, the window's close button, or a
   * signal from the session. The page quits, or stops and calls `cancelQuit`.
   */
  onTrayQuit?(callback: () => void): void;
  /** A quit that stopped: the native side's fallback stands down and the window comes to the front. Failures are swallowed. */
  cancelQuit?(): Promise<void>;
  /** The current clipboard snapshot; null when there is nothing or on failure. */
  readClipboard?(): Promise<ClipboardCapture | null>;
  onClipboardCapture?(callback: (capture: ClipboardCapture) => void): void;
  onClipboardCaptureError?(callback: (text: string) => void): void;
  /** Failures are swallowed. */
  setClipboardWatch?(enabled: boolean): Promise<void>;
  onClipboardWatch?(callback: (capture: ClipboardCapture) => void): void;
  /** Failures are swallowed. */
  setClipboardMinChars?(chars: number): Promise<void>;
  /** Whether the main window is active; on failure the page's own visibility-and-focus test. */
  isMainActive?(): Promise<boolean>;
  /** Failures are swallowed. */
  closeCaptureToast?(): Promise<void>;
  onCaptureToastDismiss?(callback: () => void): void;
  /** Also writes a run-log error entry for each failure of the capture prompt window. */
  onCaptureToastError?(callback: (text: string) => void): void;
  /**
   * The file named at start or by a second start, taken once; null when none. A file whose
   * name is not valid UTF-8 answers null and goes to `refused` with the native refusal.
   */
  takeStartupFile?(refused?: (text: string) => void): Promise<string | null>;
  /** `refused` gets the native refusal of a file whose name is not valid UTF-8. */
  onOpenFile?(callback: (path: string) => void, refused?: (text: string) => void): void;
  /**
   * Called with the dropped paths, never with an empty list; `refused` with the native
   * refusal of each dropped file whose name is not valid UTF-8.
   */
  onDropPaths?(callback: (paths: string[]) => void, refused?: (text: string) => void): void;
  /** The bound port; null when no port could be bound. */
  startMcpServer?(options: RelayOptions): Promise<PortInfo | null>;
  stopMcpServer?(): Promise<void>;
  onMcpInvoke?(callback: (id: string, payload: string | null) => void): void;
  /** Fire and forget; a failure surfaces as an unhandled rejection. */
  respondMcp?(id: string, payload: string | null): void;
  startLanInbox?(options: RelayOptions): Promise<PortInfo>;
  stopLanInbox?(): Promise<void>;
  onLanInbox?(callback: (id: string, payload: string | null, route: LanRoute) => void): void;
  /** Fire and forget; a failure surfaces as an unhandled rejection. */
  respondLanInbox?(id: string, payload: string | null): void;
  lanAddresses?(): Promise<string[]>;
  /**
   * The desktop's colour scheme as the native side last read it: "light" until a reader has
   * answered, and when there is none or it fails.
   */
  getColorScheme?(): Promise<ColorScheme>;
  /** Each change of the desktop's colour scheme, and a reader's first answer. */
  onColorSchemeChange?(callback: (scheme: ColorScheme) => void): void;
  /** Tells the native side the interface language, for its dialogs; failures are swallowed. */
  setInterfaceLanguage?(lang: string): Promise<void>;
  /** The stored text of preference `key`, or null when absent. */
  getPref?(key: string): Promise<string | null>;
  /** Stores exactly `value` for preference `key`. */
  setPref?(key: string, value: string): Promise<void>;
  /** True when handed to the system browser, false on failure. */
  openExternal?(url: string): Promise<boolean>;
  /** Quits the application. */
  close?(): Promise<void>;
}
