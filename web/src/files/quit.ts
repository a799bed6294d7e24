import { toast } from "../app/hooks";
import type { Document } from "../app/types";
import type { DocumentHost } from "../documents/document-host";
import { canSaveSilently, isDirty } from "../documents/document-record";
import { logWarn } from "../shell/log";
import { toastLoss } from "./loss";
import { persistDoc, writeInPlace } from "./save";

/** The quit under way for each host; a second request while it runs waits for the same one. */
const running = new WeakMap<DocumentHost, Promise<boolean>>();

/**
 * Quits the program, whoever asked: the File menu, the window's close button, the tray, the
 * last tab closed, or a signal from the session. The session snapshot is written first, so
 * every tab and every unsaved text comes back at the next start; then every modified document
 * that has a file and may be saved silently is saved quietly, the snapshot is written again,
 * and the program closes. A save that fails still names its file, and its text comes back
 * from the snapshot. Only when the snapshot cannot be stored does a quit stop where work
 * would be lost: the window comes to the front and the native side's fallback stands down.
 * Answers whether it closed.
 */
export function quitApp(host: DocumentHost): Promise<boolean> {
  const under = running.get(host);
  if (under) return under;
  const quit = runQuit(host).finally(() => running.delete(host));
  running.set(host, quit);
  return quit;
}

async function runQuit(host: DocumentHost): Promise<boolean> {
  const platform = host.platform;
  if (!platform.close) return false;
  host.cancelSessionSave?.();
  // Before the saves: the native side closes the window a few seconds after it asked, saved
  // or not, and by then the snapshot must hold every text.
  const kept = host.saveSession ? await host.saveSession() : false;
  if (!kept) return quitWithoutSnapshot(host);
  let failed: Document | null = null;
  for (const doc of host.state.docs.slice()) {
    if (!doc.path || !isDirty(doc)) continue;
    // Documents that only the user may write back, and those that would be written with "?",
    // stay modified: the snapshot brings them back so.
    if ((await writeInPlace(host, doc, { refuseUnmappable: true })) === "failed") failed ??= doc;
  }
  if (failed) toast("msg.saveFailed", { name: failed.name });
  host.cancelSessionSave?.();
  await host.saveSession?.();
  await platform.close();
  return true;
}

/**
 * The quit when no snapshot could be stored: every modified document that has a file is saved
 * quietly, and the quit stops, and says why, when a save failed or a document still holds
 * edits that would exist nowhere else.
 */
async function quitWithoutSnapshot(host: DocumentHost): Promise<boolean> {
  const platform = host.platform;
  let failed: Document | null = null;
  let withheld: Document | null = null;
  const unsaved = host.state.docs.find((doc) => !doc.path && isDirty(doc)) ?? null;
  for (const doc of host.state.docs.slice()) {
    if (!doc.path || !isDirty(doc)) continue;
    if (!canSaveSilently(doc)) {
      withheld ??= doc;
      continue;
    }
    // Its failure toast shows even though the save is quiet.
    if (!(await persistDoc(host, doc, false, true))) failed ??= doc;
  }
  if (failed || withheld || unsaved) {
    if (failed) toast("msg.quitSaveFailed", { name: failed.name });
    if (withheld) toastLoss("quit", withheld);
    if (unsaved) toast("msg.quitUnsaved", { name: unsaved.name });
    logWarn("files", "退出已中止", (failed ?? withheld)?.path ?? unsaved?.name ?? "");
    await platform.cancelQuit?.();
    return false;
  }
  await platform.close!();
  return true;
}
