import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead } from "./dialog-parts";
import { translate } from "./i18n/translate";
import { logError, runLog, type RunLog } from "./log";
import { formatLogEntries, type RunLogEntry } from "./log-text";
import { closeDialog, openModal } from "./modal";
import { showToast } from "./toast";

/// Options of `showLogDialog`.
export interface LogDialogOptions {
  /// Save the formatted log to a file (the App's part; see `saveLogText`).
  save(text: string): void | Promise<void>;
  /// Put text on the clipboard. Defaults to the page's clipboard interface.
  copy?(text: string): Promise<void>;
  /// Defaults to the page's run log.
  log?: RunLog;
}

function clipboardWrite(text: string): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  return clipboard ? clipboard.writeText(text) : Promise.reject(new Error("clipboard unavailable"));
}

const countOf = (entries: readonly RunLogEntry[], level: RunLogEntry["level"]) =>
  entries.filter((e) => e.level === level).length;

/// The run-log viewer: a summary, the formatted log as of opening (or of the
/// last clear), and Clear, Close, Copy all and Save to file. It traps no focus;
/// its close buttons, Escape and the backdrop close it.
export function showLogDialog(options: LogDialogOptions): void {
  const log = options.log ?? runLog;
  const copy = options.copy ?? clipboardWrite;
  let shown = log.snapshot();

  const summary = document.createElement("p");
  summary.className = "qb-dialog-note qb-log-summary";
  const box = document.createElement("pre");
  box.className = "qb-log-box";
  const refresh = () => {
    summary.textContent = translate("log.summary", { error: countOf(shown, "error"), warn: countOf(shown, "warn") });
    box.textContent = shown.length > 0 ? formatLogEntries(shown) : translate("log.empty");
    box.scrollTop = box.scrollHeight;
  };

  const clear = () => {
    log.clear();
    shown = [];
    refresh();
    showToast(translate("log.cleared"));
  };
  const copyAll = () => {
    if (shown.length === 0) return showToast(translate("log.empty"));
    copy(formatLogEntries(shown)).then(
      () => showToast(translate("log.copied")),
      () => showToast(translate("share.copyFailed")),
    );
  };
  const save = () => {
    if (shown.length === 0) return showToast(translate("log.empty"));
    void options.save(formatLogEntries(shown));
  };

  const closeLabel = translate("bg.close");
  const close = dialogButton(closeLabel, closeDialog, true);
  const dialog = createDialog({ label: translate("log.title"), wide: true, className: "qb-log-dialog" });
  dialog.append(
    dialogHead(translate("log.title"), closeLabel, closeDialog),
    dialogBody(summary, box),
    dialogActions(
      dialogButton(translate("log.clear"), clear),
      close,
      dialogButton(translate("log.copy"), copyAll),
      dialogButton(translate("log.save"), save),
    ),
  );
  if (!openModal(dialog, closeDialog, { trapFocus: false })) return;
  refresh();
  close.focus({ preventScroll: true });
}

/// A file the Platform saved: its path and base name.
export interface SavedFile {
  path: string;
  name: string;
}

/// Save the formatted log as a UTF-8 file through `saveFile` (the Platform's
/// save without a document, which asks where). A completed save shows
/// "log.saved" with the file's name; a cancelled one (null) shows nothing; a
/// failure is logged and its text shown.
export async function saveLogText(text: string, saveFile: (bytes: Uint8Array) => Promise<SavedFile | null>): Promise<void> {
  try {
    const saved = await saveFile(new TextEncoder().encode(text));
    if (saved) showToast(translate("log.saved", { name: saved.name }));
  } catch (error) {
    logError("log", "导出日志失败", error);
    showToast(error instanceof Error ? error.message : String(error));
  }
}
