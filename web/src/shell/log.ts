import { parseStoredList } from "../util/json";
import {
  LOG_LEVELS,
  clipDetail,
  detailText,
  maskLogText,
  type LogLevel,
  type RunLogEntry,
} from "./log-text";

/// Where the run log is kept across starts: an adapter over the Platform's
/// `getPref` and `setPref`.
export interface LogStore {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
}

/// The preference that holds the run log as JSON text.
export const LOG_PREF_KEY = "runLog";
/// The most entries kept: 400. Older ones are dropped first.
export const LOG_MAX_ENTRIES = 400;
/// Delay before entries other than errors are saved, in ms. Defaults to 800 ms.
export const LOG_SAVE_DELAY_MS = 800;

/// Options of a `RunLog`.
export interface RunLogOptions {
  /// Defaults to `LOG_MAX_ENTRIES`.
  maxEntries?: number;
  /// Defaults to `LOG_SAVE_DELAY_MS`.
  saveDelayMs?: number;
}

/// The targets `installErrorHooks` listens on.
export interface ErrorHookTargets {
  /// Receives "error" and "unhandledrejection" events. Defaults to `window`.
  events: Pick<EventTarget, "addEventListener">;
  /// Its `error` and `warn` are wrapped. Defaults to `console`.
  console: Pick<Console, "error" | "warn">;
}

// The optional last argument of the log functions: present (even when null)
// means a detail was given.
type DetailArg = [detail?: unknown];

/// The page's diagnostic log: bounded, kept in memory, saved to the store once
/// one is attached, and masked so that no endpoint token is ever written.
export class RunLog {
  private entries: RunLogEntry[] = [];
  private store: LogStore | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private hooksInstalled = false;
  private inConsoleHook = false;
  private readonly maxEntries: number;
  private readonly saveDelayMs: number;

  constructor(options: RunLogOptions = {}) {
    this.maxEntries = options.maxEntries ?? LOG_MAX_ENTRIES;
    this.saveDelayMs = options.saveDelayMs ?? LOG_SAVE_DELAY_MS;
  }

  /// Add an error entry and save the log at once.
  error(scope: string, message: unknown, ...detail: DetailArg): void {
    this.add("error", scope, message, detail);
  }
  /// Add a warning entry.
  warn(scope: string, message: unknown, ...detail: DetailArg): void {
    this.add("warn", scope, message, detail);
  }
  /// Add an info entry.
  info(scope: string, message: unknown, ...detail: DetailArg): void {
    this.add("info", scope, message, detail);
  }
  /// Add an action entry (a user's menu choice, by its text key).
  action(scope: string, message: unknown, ...detail: DetailArg): void {
    this.add("action", scope, message, detail);
  }

  private add(level: LogLevel, scope: string, message: unknown, detail: DetailArg): void {
    // Messages are cut like details: one huge entry would keep the whole log from fitting
    // in its preference.
    const entry: RunLogEntry = { t: Date.now(), level, scope: String(scope), message: clipDetail(maskLogText(textOf(message))) };
    if (detail.length > 0) {
      const text = maskLogText(detailText(detail[0]));
      if (text !== "") entry.detail = clipDetail(text);
    }
    this.entries.push(entry);
    if (this.entries.length > this.maxEntries) this.entries.splice(0, this.entries.length - this.maxEntries);
    if (level === "error") this.save();
    else if (this.saveTimer === null) this.saveTimer = setTimeout(() => this.save(), this.saveDelayMs);
  }

  /// A copy of the entries, oldest first.
  snapshot(): RunLogEntry[] {
    return this.entries.map((e) => ({ ...e }));
  }

  /// The number of entries of `level`.
  count(level: LogLevel): number {
    return this.entries.reduce((n, e) => (e.level === level ? n + 1 : n), 0);
  }

  /// Empty the log and save the empty log at once.
  clear(): void {
    this.entries = [];
    this.save();
  }

  /// Write the whole log to the store now. Without a store the entries wait in
  /// memory; a failing write is ignored, since reporting it would log again.
  save(): void {
    if (this.saveTimer !== null) {
      clearTimeout(this.saveTimer);
      this.saveTimer = null;
    }
    if (!this.store) return;
    try {
      this.store.set(LOG_PREF_KEY, JSON.stringify(this.entries)).catch(() => {});
    } catch {
      // A store that throws outright is as good as a full one: keep going in memory.
    }
  }

  /// Take the stored log from `store` and keep saving there. The stored entries
  /// (the last `maxEntries` of them) come before those made since the page
  /// started. Missing or bad stored data is ignored; attaching saves nothing.
  async attachStore(store: LogStore): Promise<void> {
    let stored: RunLogEntry[] = [];
    try {
      stored = parseStoredLog(await store.get(LOG_PREF_KEY));
    } catch {
      stored = [];
    }
    this.entries = [...stored.slice(-this.maxEntries), ...this.entries].slice(-this.maxEntries);
    // Remembered only now: a save during the read would have replaced the
    // stored history with the few entries made since the page started.
    this.store = store;
  }

  /// Record the page's uncaught errors, unhandled rejections and console
  /// errors and warnings. A second call does nothing.
  installErrorHooks(targets: ErrorHookTargets): void {
    if (this.hooksInstalled) return;
    this.hooksInstalled = true;
    targets.events.addEventListener("error", (event) => {
      const e = event as ErrorEvent;
      this.error("window", e.message || "未捕获的脚本错误", {
        source: e.filename,
        line: e.lineno,
        column: e.colno,
        // An Error becomes "{}" in JSON; keep its stack instead.
        error: e.error == null ? null : detailText(e.error),
      });
    });
    targets.events.addEventListener("unhandledrejection", (event) => {
      this.error("window", "未处理的 Promise 拒绝", (event as PromiseRejectionEvent).reason);
    });
    this.wrapConsole(targets.console, "error");
    this.wrapConsole(targets.console, "warn");
  }

  private wrapConsole(target: Pick<Console, "error" | "warn">, method: "error" | "warn"): void {
    const original = target[method];
    target[method] = (...args: unknown[]) => {
      if (!this.inConsoleHook) {
        this.inConsoleHook = true;
        try {
          this.add(method, "console", args.map(detailText).join(" "), []);
        } catch {
          // The console must keep working even if logging fails.
        } finally {
          this.inConsoleHook = false;
        }
      }
      original.apply(target, args);
    };
  }
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : detailText(value);
}

/// The valid entries of a stored log: objects with a numeric `t`, a text
/// `message` and one of the four levels; a scope that is not text becomes "?",
/// a detail that is not text is dropped. Anything but a JSON array gives none.
export function parseStoredLog(text: string | null): RunLogEntry[] {
  const out: RunLogEntry[] = [];
  for (const item of parseStoredList(text)) {
    if (typeof item !== "object" || item === null) continue;
    const { t, level, scope, message, detail } = item as Record<string, unknown>;
    if (typeof t !== "number" || typeof message !== "string" || !LOG_LEVELS.includes(level as LogLevel)) continue;
    // Stored text is masked again: a log written by an older build may hold tokens.
    const entry: RunLogEntry = {
      t,
      level: level as LogLevel,
      scope: typeof scope === "string" ? scope : "?",
      message: clipDetail(maskLogText(message)),
    };
    if (typeof detail === "string") entry.detail = clipDetail(maskLogText(detail));
    out.push(entry);
  }
  return out;
}

/// The page's one run log.
export const runLog = new RunLog();

/// Add an error entry to the run log (saved at once).
export function logError(scope: string, message: unknown, ...detail: DetailArg): void {
  runLog.error(scope, message, ...detail);
}
/// Add a warning entry to the run log.
export function logWarn(scope: string, message: unknown, ...detail: DetailArg): void {
  runLog.warn(scope, message, ...detail);
}
/// Add an info entry to the run log.
export function logInfo(scope: string, message: unknown, ...detail: DetailArg): void {
  runLog.info(scope, message, ...detail);
}
/// Add an action entry to the run log.
export function logAction(scope: string, message: unknown, ...detail: DetailArg): void {
  runLog.action(scope, message, ...detail);
}

/// Attach the run log's store and load the stored log. First thing at start.
export function attachLogStore(store: LogStore): Promise<void> {
  return runLog.attachStore(store);
}

/// Install the run log's hooks on the page's window and console. Once, when
/// the page script starts, before the App is made.
export function installErrorHooks(): void {
  runLog.installErrorHooks({ events: window, console });
}

/// A copy of the run log's entries, oldest first.
export function logEntries(): RunLogEntry[] {
  return runLog.snapshot();
}

/// The number of run-log entries of `level`.
export function countLogEntries(level: LogLevel): number {
  return runLog.count(level);
}

/// Empty the run log (and save the empty log).
export function clearLog(): void {
  runLog.clear();
}
