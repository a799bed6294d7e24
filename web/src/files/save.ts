import { toast } from "../app/hooks";
import type { Document } from "../app/types";
import { activeDoc, resolveDoc, setLanguage } from "../documents/document-app";
import type { DocumentHost } from "../documents/document-host";
import { looksLikeMarkdown } from "../documents/document-mode";
import { defaultViewMode, fileExtension, modeFromFileName, suggestedSaveName } from "../documents/document-names";
import { canSaveSilently, isDirty } from "../documents/document-record";
import { encodeText, encodingLabel } from "../documents/encoding";
import { applyEol } from "../documents/encoding-eol";
import { confirmDialog } from "../shell/dialogs";
import { translate } from "../shell/i18n/translate";
import { logError } from "../shell/log";
import { lossPrompt, toastLoss } from "./loss";
import { failureText, reportFailure } from "./report";

/** Error text of `saveDocument` for a document that was never saved. */
export const SAVE_NEEDS_PATH = "Document has no path yet; save it once from the app before calling save_document";
/** Error text of `saveDocument` for a document read with bytes its encoding cannot decode. */
export const SAVE_NEEDS_CONSENT =
  "Document was read with bytes its encoding cannot decode; save it once from the app to confirm replacing them";
/** Error text of `saveDocument` for a document whose bytes its encoding writes in another form. */
export const SAVE_NEEDS_CONSENT_CHANGED =
  "Document was read from bytes that its encoding writes differently; save it once from the app to confirm changing them";

/** Why only the user may write a document back (the MCP tool's error text), or null. */
export function silentSaveRefusal(doc: Document): string | null {
  if (canSaveSilently(doc)) return null;
  return doc.lossy === "changed" ? SAVE_NEEDS_CONSENT_CHANGED : SAVE_NEEDS_CONSENT;
}

/** How many of the characters GB18030 could not write the toast names. */
const UNMAPPABLE_SHOWN = 6;

/** The proposed name of a document's save dialog. */
export function saveNameFor(doc: Document): string {
  return suggestedSaveName(doc.name, translate("app.untitled"));
}

/** What the save dialog adds to a typed name without an extension: the document's kind. */
export function saveExtensionFor(doc: Document): string {
  return doc.mode === "plain" ? "txt" : "md";
}

/** Saves the active document: in place, or through the save dialog for `saveAs` or a new one. */
export async function persist(host: DocumentHost, saveAs: boolean): Promise<boolean> {
  const doc = activeDoc(host);
  if (!doc) {
    toast("msg.noDoc");
    return false;
  }
  return persistDoc(host, doc, saveAs);
}

/**
 * Encodes and writes one document; true when written. A document without a path, and
 * every `saveAs`, goes through the save dialog; a cancelled dialog changes nothing. A
 * failure shows its text (also when `quiet`, which only drops the success toasts) and
 * changes nothing either: the document stays modified and the old file stays whole.
 * A `lossy` document is written only after the user agreed, so never when `quiet`.
 */
export async function persistDoc(host: DocumentHost, doc: Document, saveAs: boolean, quiet = false): Promise<boolean> {
  const platform = host.platform;
  if (!platform.saveFile) return false;
  if (doc.lossy) {
    if (quiet || !(await confirmLossySave(doc))) return false;
  }
  // The text as the save starts: what is typed meanwhile keeps the document modified.
  const text = doc.text;
  try {
    const { bytes, unmappable } = await encodeText(applyEol(text, doc.eol), doc.encoding);
    const result =
      saveAs || !doc.path
        ? await platform.saveFile(null, bytes, { name: saveNameFor(doc), defaultExtension: saveExtensionFor(doc) })
        : await platform.saveFile({ path: doc.path, name: doc.name }, bytes);
    if (!result) return false;
    doc.path = result.path;
    doc.name = result.name;
    doc.savedText = text;
    // The file now holds exactly what was written: nothing is left to lose.
    doc.lossy = false;
    if (!quiet) {
      if (unmappable.length > 0) {
        const chars = unmappable.slice(0, UNMAPPABLE_SHOWN).join(" ");
        toast("msg.unmappable", { enc: encodingLabel(doc.encoding), chars });
      } else {
        toast("msg.saved");
      }
    }
    modeFromSavedName(host, doc);
    host.renderText?.();
    return true;
  } catch (error) {
    reportFailure("保存失败", error, doc.path ?? doc.name);
    return false;
  }
}

function confirmLossySave(doc: Document): Promise<boolean> {
  return confirmDialog({
    title: translate("action.save"),
    message: lossPrompt(doc),
    confirmLabel: translate("action.saveChanges"),
    cancelLabel: translate("action.cancel"),
  });
}

// A name with an extension fixes the mode for good; without one the text decides.
function modeFromSavedName(host: DocumentHost, doc: Document): void {
  const byName = modeFromFileName(doc.name);
  if (fileExtension(doc.name) !== "") doc.auto = false;
  const mode = byName ?? (looksLikeMarkdown(doc.text) ? "markdown" : "plain");
  if (mode === doc.mode) return;
  doc.mode = mode;
  doc.viewMode = defaultViewMode(mode);
  if (doc.id === host.state.activeId) setLanguage(host, doc);
  host.renderPanes?.();
}

/**
 * Writes every modified document that has a path, in tab order, in the background: no
 * dialog and no success toast. The first failure is named in one toast; documents that
 * only the user may write back (`lossy`) are left as they are and named in another.
 */
export function saveAll(host: DocumentHost): void {
  void writeModified(host).then(({ failed, withheld }) => {
    if (failed) toast("msg.saveFailed", { name: failed.name });
    if (withheld) toastLoss("kept", withheld);
    host.renderText?.();
  });
}

/** How a save that asks nobody ended for one document. */
export type QuietWrite = "written" | "failed" | "withheld" | "unmappable";

/**
 * Writes a modified document that has a path in place, without dialogs or toasts: the text
 * as the write starts becomes its saved text. A document that may not be saved silently is
 * "withheld" and left as it is; with `refuseUnmappable`, so is one whose encoding would
 * write "?" for some of its characters ("unmappable"). A failure is logged.
 */
export async function writeInPlace(
  host: DocumentHost,
  doc: Document,
  options: { refuseUnmappable?: boolean } = {},
): Promise<QuietWrite> {
  if (!doc.path) return "failed";
  if (!canSaveSilently(doc)) return "withheld";
  const path = doc.path;
  const text = doc.text;
  try {
    const saveFile = host.platform.saveFile?.bind(host.platform);
    if (!saveFile) throw new Error("saveFile unavailable");
    const { bytes, unmappable } = await encodeText(applyEol(text, doc.eol), doc.encoding);
    if (options.refuseUnmappable && unmappable.length > 0) return "unmappable";
    const result = await saveFile({ path, name: doc.name }, bytes);
    if (!result) throw new Error("no file written");
    doc.savedText = text;
    return "written";
  } catch (error) {
    logError("files", "保存失败", `${path}: ${failureText(error)}`);
    return "failed";
  }
}

/**
 * Writes each modified document that has a path in place, without dialogs or toasts.
 * Answers how many were written, the first that failed and the first withheld because
 * it may not be saved silently.
 */
export async function writeModified(
  host: DocumentHost,
): Promise<{ written: number; failed: Document | null; withheld: Document | null }> {
  let written = 0;
  let failed: Document | null = null;
  let withheld: Document | null = null;
  for (const doc of host.state.docs.slice()) {
    if (!doc.path || !isDirty(doc)) continue;
    const outcome = await writeInPlace(host, doc);
    if (outcome === "written") written++;
    else if (outcome === "withheld") withheld ??= doc;
    else failed ??= doc;
  }
  return { written, failed, withheld };
}

/**
 * The MCP tool `save_document`: writes a document in place, with the usual toasts.
 * Throws for a document without a path, and for one that may not be saved silently.
 */
export async function saveDocument(host: DocumentHost, id?: number | null): Promise<boolean> {
  const doc = resolveDoc(host, id);
  if (!doc.path) throw new Error(SAVE_NEEDS_PATH);
  const refusal = silentSaveRefusal(doc);
  if (refusal) throw new Error(refusal);
  return persistDoc(host, doc, false);
}
