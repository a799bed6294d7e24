import { toast } from "../app/hooks";
import type { Document } from "../app/types";
import { isDirty } from "../documents/document-record";
import { writeInPlace } from "../files/save";
import { formDialog } from "../shell/dialogs";
import { translate } from "../shell/i18n/translate";
import { AUTO_SAVE_INTERVAL_MAX, AUTO_SAVE_INTERVAL_MIN } from "../shell/prefs";
import type { SessionHost } from "./host";
import { scheduleSessionSave } from "./session";

/** The auto-save interval for a number of seconds: rounded, then kept within 5..3600. */
export function clampAutoSaveInterval(seconds: number): number {
  const s = Math.round(seconds);
  if (Number.isNaN(s)) return AUTO_SAVE_INTERVAL_MIN;
  return Math.min(AUTO_SAVE_INTERVAL_MAX, Math.max(AUTO_SAVE_INTERVAL_MIN, s));
}

/**
 * (Re)starts the interval timer while auto-save is on: the first run comes one interval
 * after the start or after any change of the setting.
 */
export function scheduleAutoSave(host: SessionHost): void {
  if (host.autoSaveTimer !== null) clearInterval(host.autoSaveTimer);
  host.autoSaveTimer = null;
  if (!host.state.autoSave) return;
  host.autoSaveTimer = setInterval(() => void runAutoSave(host), host.state.autoSaveInterval * 1000);
}

/**
 * Writes every modified document that has a file, in tab order, without dialogs or
 * success toasts. Documents that may not be saved silently, and those whose encoding would
 * write "?" for some characters, are left modified: only an explicit save writes them. The
 * first failing name is shown; a run that wrote something updates the status bar's time.
 * Answers how many were written.
 */
export async function runAutoSave(host: SessionHost): Promise<number> {
  const due = host.state.docs.filter((doc) => doc.path !== null && isDirty(doc));
  if (due.length === 0) return 0;
  let written = 0;
  let failed: Document | null = null;
  for (const doc of due) {
    const outcome = await writeInPlace(host, doc, { refuseUnmappable: true });
    if (outcome === "written") written++;
    else if (outcome === "failed") failed ??= doc;
  }
  if (failed) toast("msg.saveFailed", { name: failed.name });
  if (written > 0) {
    host.state.lastAutoSaveAt = Date.now();
    host.renderTabbar?.();
    host.renderStatusbar?.();
    scheduleSessionSave(host);
  }
  return written;
}

/** Switches auto-save, stores it and restarts the timer. */
export function toggleAutoSave(host: SessionHost): void {
  host.state.autoSave = !host.state.autoSave;
  void host.platform.setPref?.("autoSave", host.state.autoSave ? "on" : "off");
  scheduleAutoSave(host);
  host.renderMenubar?.();
  host.renderStatusbar?.();
}

/** The interval dialog: a number of seconds, clamped; anything that is not a number changes nothing. */
export function openAutoSaveInterval(host: SessionHost): void {
  formDialog({
    title: translate("action.setAutoSaveInterval"),
    fields: [
      {
        key: "seconds",
        label: translate("dialog.autoSaveInterval"),
        type: "number",
        value: String(host.state.autoSaveInterval),
        min: AUTO_SAVE_INTERVAL_MIN,
        max: AUTO_SAVE_INTERVAL_MAX,
      },
    ],
    confirmLabel: translate("action.confirm"),
    cancelLabel: translate("action.cancel"),
    onConfirm: (values) => {
      const entered = (values.seconds ?? "").trim();
      const seconds = entered === "" ? Number.NaN : Number(entered);
      if (!Number.isFinite(seconds)) return;
      host.state.autoSaveInterval = clampAutoSaveInterval(seconds);
      void host.platform.setPref?.("autoSaveInterval", String(host.state.autoSaveInterval));
      scheduleAutoSave(host);
      host.renderStatusbar?.();
    },
  });
}
