import { toast } from "../app/hooks";
import type { Document } from "../app/types";
import type { DocumentHost } from "../documents/document-host";
import { canSaveSilently, isDirty } from "../documents/document-record";
import { logWarn } from "../shell/log";
import { toastLoss } from "./loss";
import { persistDoc } from "./save";

/**
 * Who asked to quit. The page's own quit (the File menu) can still stop; the tray's quit
 * cannot, since the native side closes the window itself a few seconds after it.
 */
export type QuitTrigger = "page" | "tray";

/**
 * Quits the program: every modified document that has a file is saved quietly, in tab
 * order, then the program closes. A quit from the page stops instead, and says why, when
 * a save failed or a document that may not be saved silently still holds edits: closing
 * then would throw away work that exists nowhere else. Answers whether it closed.
 */
export async function quitApp(host: DocumentHost, trigger: QuitTrigger = "page"): Promise<boolean> {
  const platform = host.platform;
  if (!platform.close) return false;
  // LATER(session): clear a pending sessionTimer.
  let failed: Document | null = null;
  let withheld: Document | null = null;
  // Until the session snapshot keeps them, a modified document without a file exists nowhere
  // else: a page quit must not throw it away.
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
  if (trigger === "page" && (failed || withheld || unsaved)) {
    if (failed) toast("msg.quitSaveFailed", { name: failed.name });
    if (withheld) toastLoss("quit", withheld);
    if (unsaved) toast("msg.quitUnsaved", { name: unsaved.name });
    logWarn("files", "退出已中止", (failed ?? withheld)?.path ?? unsaved?.name ?? "");
    return false;
  }
  await platform.close();
  return true;
}
