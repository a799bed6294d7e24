import { toast } from "../app/hooks";
import type { Document } from "../app/types";
import { encodingLabel } from "../documents/encoding";
import type { Loss } from "../documents/file-text";
import { translate } from "../shell/i18n/translate";

type LossKind = Exclude<Loss, false>;

/** The toasts that name a document whose save would alter its file, each saying why. */
const LOSS_TOASTS = {
  /** Opened or read again. */
  opened: { malformed: "msg.openedLossy", changed: "msg.openedChanged" },
  /** Left unsaved by a save that asks nobody. */
  kept: { malformed: "msg.lossyKept", changed: "msg.changedKept" },
  /** Stopped a quit. */
  quit: { malformed: "msg.quitLossy", changed: "msg.quitChanged" },
} as const satisfies Record<string, Record<LossKind, string>>;

/** Shows the toast of `situation` for a document whose `lossy` is set. */
export function toastLoss(situation: keyof typeof LOSS_TOASTS, doc: Document): void {
  if (!doc.lossy) return;
  toast(LOSS_TOASTS[situation][doc.lossy], { name: doc.name, enc: encodingLabel(doc.encoding) });
}

/**
 * The question before an explicit save of such a document, saying what gets written: for
 * bytes that did not decode, "?" in GB18030 (which has no U+FFFD) and U+FFFD in the
 * Unicode encodings; for bytes written in another form, their standard codes.
 */
export function lossPrompt(doc: Document): string {
  const params = { name: doc.name, enc: encodingLabel(doc.encoding) };
  if (doc.lossy === "changed") return translate("msg.changedSave", params);
  return translate(doc.encoding === "gb18030" ? "msg.lossySaveGb18030" : "msg.lossySave", params);
}
