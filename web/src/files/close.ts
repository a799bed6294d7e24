import { activate, findDoc } from "../documents/document-app";
import type { DocumentHost } from "../documents/document-host";
import { canSaveSilently, isDirty } from "../documents/document-record";
import { confirmDialog, saveChoiceDialog } from "../shell/dialogs";
import { translate } from "../shell/i18n/translate";
import { quitApp } from "./quit";
import { persistDoc } from "./save";

/**
 * Closes one tab. A modified one is saved first without asking while auto-save is on
 * and it has a file (and may be saved silently); else the user chooses to save, discard
 * or cancel. A save that does not happen keeps the tab.
 */
export async function confirmCloseDoc(host: DocumentHost, id: number): Promise<void> {
  const doc = findDoc(host, id);
  if (!doc) return;
  let discarded = false;
  if (isDirty(doc)) {
    if (host.state.autoSave && doc.path && canSaveSilently(doc)) {
      if (!(await persistDoc(host, doc, false))) return;
    } else {
      const choice = await saveChoiceDialog({
        title: translate("action.close"),
        message: translate("msg.discard", { name: doc.name }),
        saveLabel: translate("action.saveChanges"),
        discardLabel: translate("action.discardChanges"),
        cancelLabel: translate("action.cancel"),
      });
      if (choice === "cancel") return;
      if (choice === "save" && !(await persistDoc(host, doc, false))) return;
      discarded = choice === "discard";
    }
  }
  // Looked up again: the tabs may have changed while the dialog or the save was open.
  const index = host.state.docs.findIndex((d) => d.id === id);
  if (index < 0) return;
  await removeDoc(host, index, true);
  // At once, so that the discarded text does not come back at the next start.
  if (discarded) void host.saveSession?.();
}

/**
 * Takes a tab out. When it was the active one the tab now at its place (or the last one)
 * becomes active; when none is left the editor empties and, with `exitWhenLast`, the
 * program hides or quits.
 */
export async function removeDoc(host: DocumentHost, index: number, exitWhenLast: boolean): Promise<void> {
  const docs = host.state.docs;
  if (index < 0 || index >= docs.length) return;
  const [doc] = docs.splice(index, 1);
  if (!doc) return;
  if (doc.id !== host.state.activeId) {
    host.renderText?.();
    return;
  }
  const next = docs[Math.min(index, docs.length - 1)];
  if (next) {
    activate(host, next.id);
    return;
  }
  showNoDocument(host);
  if (exitWhenLast) await exitAfterLastTabClosed(host);
}

/**
 * After the last tab closed by hand: hide to the tray when close-to-tray is on, else quit.
 * Where no tray icon could bring a hidden window back, the native side refuses to hide it and
 * the program quits instead, through the same quit as every other way out.
 */
export async function exitAfterLastTabClosed(host: DocumentHost): Promise<void> {
  const platform = host.platform;
  if (!platform.close) return;
  // The snapshot of no documents, stored before anything else: the next start opens one new document.
  host.cancelSessionSave?.();
  await host.saveSession?.();
  if (host.state.closeToTray && platform.hide && (await platform.hide())) return;
  await quitApp(host);
}

/** Closes every tab after one confirmation when any is modified; it never saves. */
export async function confirmCloseAll(host: DocumentHost): Promise<void> {
  if (host.state.docs.some(isDirty)) {
    const ok = await confirmDialog({
      title: translate("action.closeAll"),
      message: translate("msg.discardAll"),
      confirmLabel: translate("action.confirm"),
      cancelLabel: translate("action.cancel"),
    });
    if (!ok) return;
  }
  host.state.docs = [];
  showNoDocument(host);
  await exitAfterLastTabClosed(host);
}

/**
 * The MCP tool `close_document`: false for an unknown id and for a modified document
 * without `force`. Closing the last tab this way never ends the program.
 */
export async function closeDocument(host: DocumentHost, id: number, force: boolean): Promise<boolean> {
  const index = host.state.docs.findIndex((d) => d.id === id);
  const doc = host.state.docs[index];
  if (!doc || (isDirty(doc) && !force)) return false;
  await removeDoc(host, index, false);
  return true;
}

function showNoDocument(host: DocumentHost): void {
  host.state.activeId = 0;
  host.editor?.setValue("");
  host.renderPanes?.();
  host.renderText?.();
}
