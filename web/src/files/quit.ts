import { toast } from "../app/hooks";
import type { Document } from "../app/types";
import type { DocumentHost } from "../documents/document-host";
import { canSaveSilently, isDirty } from "../documents/document-record";
import { logWarn } from "../shell/log";
import { toastLoss } from "./loss";
import { persistDoc } from "./save";

/** The quit under way for each host; a second request while it runs waits for the same one. */
const running = new WeakMap<DocumentHost, Promise<boolean>>();

/**
 * Quits the program, whoever asked: the File menu, the window's close button, the tray, the
 * last tab closed, or a signal from the session. Every modified document that has a file is
 * saved quietly, in tab order, then the program closes. The quit stops instead, and says why,
 * when a save failed or a document still holds edits that exist nowhere else (never saved, or
 * not to be saved silently): the window comes to the front and the native side's fallback,
 * which would close it a few seconds later, stands down. Answers whether it closed.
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
  // LATER(session): clear a pending sessionTimer.
  let failed: Document | null = null;
  let withheld: Document | null = null;
  // Until the session snapshot keeps them, a modified document without a file exists nowhere
  // else: no quit may throw it away.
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
  // LATER(session): saveSession(), ignoring a failure; unsaved documents without a path live on in it.
  if (failed || withheld || unsaved) {
    if (failed) toast("msg.quitSaveFailed", { name: failed.name });
    if (withheld) toastLoss("quit", withheld);
    if (unsaved) toast("msg.quitUnsaved", { name: unsaved.name });
    logWarn("files", "退出已中止", (failed ?? withheld)?.path ?? unsaved?.name ?? "");
    await platform.cancelQuit?.();
    return false;
  }
  await platform.close();
  return true;
}
