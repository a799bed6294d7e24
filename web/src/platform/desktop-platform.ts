import { base64ToBytes } from "../util/base64";
import { isRecord } from "../util/json";
import { SHELL_UNAVAILABLE, STORAGE_UNAVAILABLE } from "./errors";
import { filtersFor, saveFiltersFor } from "./filters";
import { platformLogError } from "./logger";
import { baseName, normalizeLanRoute } from "./paths";
import type { Platform } from "./platform";
import { DRAG_DROP_EVENT, getShellApi, type ShellApi } from "./shell-api";
import { fetchTicketBytes, type FetchBytes } from "./ticket-fetch";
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

/** Prefix of every preference item in local storage. */
export const PREF_PREFIX = "quillbook.";

/** The `kind` word of the desktop back end. */
export const DESKTOP_KIND = "desktop";

/** Where `DesktopPlatform` finds its facilities; both default to the page's own. */
export interface DesktopPlatformOptions {
  /** Defaults to `getShellApi`, read at each call. */
  shell?: () => ShellApi | undefined;
  /** Defaults to the page's `localStorage`. */
  storage?: () => Storage | undefined;
  /** How a file's one-time address is fetched; defaults to `fetchTicketBytes`. */
  fetchBytes?: FetchBytes;
}

function pageStorage(): Storage | undefined {
  return typeof localStorage === "undefined" ? undefined : localStorage;
}

function pageIsActive(): boolean {
  return typeof document !== "undefined" && document.visibilityState === "visible" && document.hasFocus();
}

/** The platform of the desktop program: native commands and events through the shell API. */
export class DesktopPlatform implements Platform {
  readonly kind = DESKTOP_KIND;
  private readonly shellApi: () => ShellApi | undefined;
  private readonly storageOf: () => Storage | undefined;
  private readonly fetchBytes: FetchBytes;

  constructor(options: DesktopPlatformOptions = {}) {
    this.shellApi = options.shell ?? getShellApi;
    this.storageOf = options.storage ?? pageStorage;
    this.fetchBytes = options.fetchBytes ?? fetchTicketBytes;
  }

  async openFile(kind: string = "text"): Promise<OpenedFile | null> {
    const filters = filtersFor(kind);
    const answer = await this.shell().dialog.open({ multiple: false, directory: false, ...(filters ? { filters } : {}) });
    if (typeof answer !== "string") return null;
    const bytes = await this.readFile(answer);
    return { file: { path: answer, name: baseName(answer) }, bytes };
  }

  async saveFile(doc: SaveTarget | null, bytes: Uint8Array, options: SaveOptions = {}): Promise<SavedFile | null> {
    let path = doc?.path || null;
    if (!path) {
      const extensions = Array.isArray(options.extensions) ? options.extensions : [];
      const wanted = options.defaultExtension ? { defaultExtension: options.defaultExtension } : {};
      const filters =
        extensions.length > 0
          ? [{ name: options.description || "File", extensions: [...extensions], ...wanted }]
          : saveFiltersFor(options.defaultExtension);
      const answer = await this.shell().dialog.save({
        filters,
        defaultPath: options.name || doc?.name || "untitled.md",
      });
      path = typeof answer === "string" && answer !== "" ? answer : null;
    }
    if (!path) return null;
    // The bytes cross as they are: the shell hands byte arrays over outside the channel's JSON.
    await this.invoke("write_file_bytes", { path, data: bytes });
    return { path, name: baseName(path) };
  }

  // The native side checks the path at once (its failure texts arrive here unchanged) and
  // answers a one-time address; fetching it reads the file off the GUI thread, checks it again
  // and brings its bytes as they are. A base64 answer is the command's plain form.
  async readFile(path: string): Promise<Uint8Array> {
    const answer = await this.invoke("read_file_bytes", { path, ticket: true });
    if (isRecord(answer) && typeof answer.url === "string") return this.fetchBytes(answer.url);
    if (typeof answer === "string") return base64ToBytes(answer);
    throw new TypeError("read_file_bytes answered neither an address nor base64 text");
  }

  async listDir(path: string): Promise<DirEntry[]> {
    return (await this.invoke("list_dir", { path })) as DirEntry[];
  }

  print(): void {
    window.print();
  }

  printPdf(): Promise<string | null> {
    return this.textOrNull("print_pdf");
  }

  savePdf(): Promise<string | null> {
    return this.textOrNull("save_pdf");
  }

  savePdfAs(suggested: string): Promise<string | null> {
    return this.textOrNull("save_pdf_as", { suggested });
  }

  async printPdfDialog(path: string, pages?: number[] | null): Promise<PrintOutcome | null> {
    const answer = await this.invokeOr("print_pdf_dialog", { path, pages: pages ?? null }, null);
    return answer === "printed" || answer === "cancelled" ? answer : null;
  }

  async shareTargets(): Promise<ShareTarget[]> {
    const answer = await this.invokeOr("share_targets", undefined, []);
    return Array.isArray(answer) ? (answer as ShareTarget[]) : [];
  }

  // The text itself never crosses: the caller has put it on the clipboard already.
  async shareTo(targetId: string, _text?: string): Promise<ShareToAnswer | null> {
    const answer = await this.invokeOr("share_to", { targetId }, null);
    return answer === "focused" || answer === "launched" ? answer : null;
  }

  async appPath(): Promise<string | null> {
    const answer = await this.invokeOr("app_path", undefined, null);
    return typeof answer === "string" && answer !== "" ? answer : null;
  }

  async hide(): Promise<boolean> {
    try {
      await this.invoke("hide_app");
      return true;
    } catch {
      return false;
    }
  }

  async setCloseToTray(enabled: boolean): Promise<void> {
    await this.invokeOr("set_close_to_tray", { enabled }, null);
  }

  async getAutostart(): Promise<boolean> {
    return (await this.invokeOr("autostart_status", undefined, false)) === true;
  }

  async setAutostart(enabled: boolean): Promise<boolean> {
    try {
      await this.invoke("set_autostart", { enabled });
      return true;
    } catch {
      return false;
    }
  }

  onTrayQuit(callback: () => void): void {
    this.listen("tray-quit", () => callback());
  }

  async cancelQuit(): Promise<void> {
    await this.invokeOr("cancel_quit", undefined, null);
  }

  async readClipboard(): Promise<ClipboardCapture | null> {
    const answer = await this.invokeOr("read_clipboard", undefined, null);
    return isRecord(answer) ? (answer as unknown as ClipboardCapture) : null;
  }

  onClipboardCapture(callback: (capture: ClipboardCapture) => void): void {
    this.listen("clipboard-capture", (payload) => {
      if (isRecord(payload)) callback(payload as unknown as ClipboardCapture);
    });
  }

  onClipboardCaptureError(callback: (text: string) => void): void {
    this.listen("clipboard-capture-error", (payload) => callback(asText(payload)));
  }

  async setClipboardWatch(enabled: boolean): Promise<void> {
    await this.invokeOr("set_clipboard_watch", { enabled }, null);
  }

  onClipboardWatch(callback: (capture: ClipboardCapture) => void): void {
    this.listen("clipboard-watch", (payload) => {
      if (isRecord(payload)) callback(payload as unknown as ClipboardCapture);
    });
  }

  async setClipboardMinChars(chars: number): Promise<void> {
    await this.invokeOr("set_clipboard_min_chars", { chars }, null);
  }

  async isMainActive(): Promise<boolean> {
    try {
      return (await this.invoke("main_is_active")) === true;
    } catch {
      return pageIsActive();
    }
  }

  async closeCaptureToast(): Promise<void> {
    await this.invokeOr("capture_toast_close", undefined, null);
  }

  onCaptureToastDismiss(callback: () => void): void {
    this.listen("capture-toast-dismiss", () => callback());
  }

  onCaptureToastError(callback: (text: string) => void): void {
    this.listen("clipboard-toast-error", (payload) => {
      const text = asText(payload);
      platformLogError("clipboard", "独立提示窗创建失败", text);
      callback(text);
    });
  }

  async takeStartupFile(refused?: (text: string) => void): Promise<string | null> {
    const answer = await this.invoke("take_startup_file");
    if (isRecord(answer) && typeof answer.refused === "string") refused?.(answer.refused);
    return typeof answer === "string" ? answer : null;
  }

  onOpenFile(callback: (path: string) => void, refused?: (text: string) => void): void {
    this.listen("open-file", (payload) => {
      if (typeof payload === "string") callback(payload);
      else if (isRecord(payload) && typeof payload.refused === "string") refused?.(payload.refused);
    });
  }

  onDropPaths(callback: (paths: string[]) => void, refused?: (text: string) => void): void {
    this.listen(DRAG_DROP_EVENT, (payload) => {
      const raw = isRecord(payload) && Array.isArray(payload.paths) ? payload.paths : [];
      const paths = raw.filter((p): p is string => typeof p === "string");
      if (paths.length > 0) callback(paths);
      const refusals = isRecord(payload) && Array.isArray(payload.refused) ? payload.refused : [];
      for (const text of refusals) if (typeof text === "string") refused?.(text);
    });
  }

  async startMcpServer(options: RelayOptions): Promise<PortInfo | null> {
    const answer = await this.invoke("start_mcp_server", { port: options.port, token: options.token });
    return isRecord(answer) ? (answer as unknown as PortInfo) : null;
  }

  async stopMcpServer(): Promise<void> {
    await this.invoke("stop_mcp_server");
  }

  onMcpInvoke(callback: (id: string, payload: string | null) => void): void {
    this.listen("mcp-invoke", (event) => {
      if (isRecord(event) && typeof event.id === "string") callback(event.id, textOrNull(event.payload));
    });
  }

  respondMcp(id: string, payload: string | null): void {
    // An answer after the relay's 60 s limit finds no request waiting ("unknown MCP request id"):
    // the client already had its 504, so there is nothing to report.
    this.invoke("mcp_respond", { id, payload }).catch(() => {});
  }

  async startLanInbox(options: RelayOptions): Promise<PortInfo> {
    return (await this.invoke("start_lan_inbox", { port: options.port, token: options.token })) as PortInfo;
  }

  async stopLanInbox(): Promise<void> {
    await this.invoke("stop_lan_inbox");
  }

  onLanInbox(callback: (id: string, payload: string | null, route: LanRoute) => void): void {
    this.listen("lan-inbox", (event) => {
      if (isRecord(event) && typeof event.id === "string") {
        callback(event.id, textOrNull(event.payload), normalizeLanRoute(event.route));
      }
    });
  }

  respondLanInbox(id: string, payload: string | null): void {
    // An answer after the relay's 15 s limit finds no request waiting ("unknown LAN request id"):
    // the phone already had its 504, so there is nothing to report.
    this.invoke("lan_respond", { id, payload }).catch(() => {});
  }

  async lanAddresses(): Promise<string[]> {
    return (await this.invoke("lan_addresses")) as string[];
  }

  async getColorScheme(): Promise<ColorScheme> {
    return (await this.invokeOr("color_scheme", undefined, "light")) === "dark" ? "dark" : "light";
  }

  onColorSchemeChange(callback: (scheme: ColorScheme) => void): void {
    this.listen("color-scheme-changed", (payload) => callback(payload === "dark" ? "dark" : "light"));
  }

  async setInterfaceLanguage(lang: string): Promise<void> {
    await this.invokeOr("set_interface_language", { lang }, null);
  }

  async getPref(key: string): Promise<string | null> {
    return this.storage().getItem(PREF_PREFIX + key);
  }

  async setPref(key: string, value: string): Promise<void> {
    this.storage().setItem(PREF_PREFIX + key, value);
  }

  async openExternal(url: string): Promise<boolean> {
    try {
      await this.invoke("open_external", { url });
      return true;
    } catch {
      return false;
    }
  }

  async close(): Promise<void> {
    await this.invoke("close_app");
  }

  private shell(): ShellApi {
    const api = this.shellApi();
    if (!api) throw new Error(SHELL_UNAVAILABLE);
    return api;
  }

  private storage(): Storage {
    const storage = this.storageOf();
    if (!storage) throw new Error(STORAGE_UNAVAILABLE);
    return storage;
  }

  /** Rejects with the native error text unchanged. */
  private async invoke(name: string, args?: Record<string, unknown>): Promise<unknown> {
    return this.shell().core.invoke(name, args);
  }

  /** The answer, or `fallback` when the call fails (including a missing shell). */
  private async invokeOr(name: string, args: Record<string, unknown> | undefined, fallback: unknown): Promise<unknown> {
    try {
      return await this.invoke(name, args);
    } catch {
      return fallback;
    }
  }

  private async textOrNull(name: string, args?: Record<string, unknown>): Promise<string | null> {
    const answer = await this.invokeOr(name, args, null);
    return typeof answer === "string" ? answer : null;
  }

  // Subscriptions last as long as the page, so the returned unsubscribe handle is not
  // kept; without the shell's event part there is nothing to subscribe to.
  private listen(event: string, handler: (payload: unknown) => void): void {
    const events = this.shellApi()?.event;
    if (!events) return;
    void events.listen(event, (e) => handler(e.payload));
  }
}

function asText(value: unknown): string {
  return typeof value === "string" ? value : String(value ?? "");
}

function textOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}
