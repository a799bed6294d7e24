import { toast } from "../app/hooks";
import { activeDoc, setDocumentText } from "../documents/document-app";
import type { DocumentHost } from "../documents/document-host";
import { isDirty } from "../documents/document-record";
import { encodingLabel, type EncodingId } from "../documents/encoding";
import { readFileText } from "../documents/file-text";
import { confirmDialog } from "../shell/dialogs";
import { translate } from "../shell/i18n/translate";
import { toastLoss } from "./loss";
import { reportFailure } from "./report";

/**
 * Reads the active document's file again in a chosen encoding, without detection; its
 * edits are discarded after a confirmation. Later saves write that encoding.
 */
export async function reopenWithEncoding(host: DocumentHost, encoding: EncodingId): Promise<void> {
  const doc = activeDoc(host);
  const path = doc?.path;
  if (!doc || !path || !host.platform.readFile) return;
  if (isDirty(doc)) {
    const ok = await confirmDialog({
      title: encoding.toUpperCase(),
      message: translate("msg.reopenDiscard", { name: doc.name }),
      confirmLabel: translate("action.confirm"),
      cancelLabel: translate("action.cancel"),
    });
    if (!ok) return;
  }
  let bytes: Uint8Array;
  try {
    bytes = await host.platform.readFile(path);
  } catch (error) {
    reportFailure("重新打开失败", error, path);
    return;
  }
  const read = await readFileText(bytes, encoding);
  // The tab may have been closed while the file was read.
  if (!host.state.docs.includes(doc)) return;
  doc.encoding = encoding;
  doc.eol = read.eol;
  doc.savedText = read.text;
  doc.lossy = read.lossy;
  setDocumentText(host, read.text, doc.id);
  if (doc.lossy) toastLoss("opened", doc);
  else toast("msg.reopened", { name: doc.name, enc: encodingLabel(encoding) });
}
