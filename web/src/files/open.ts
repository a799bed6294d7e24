import { toast } from "../app/hooks";
import type { Document } from "../app/types";
import { activate, addDocument, nextDocId } from "../documents/document-app";
import type { DocumentHost } from "../documents/document-host";
import { looksLikeMarkdown } from "../documents/document-mode";
import { baseName, defaultViewMode, fileExtension, modeFromFileName } from "../documents/document-names";
import { isDirty } from "../documents/document-record";
import { readFileText } from "../documents/file-text";
import type { FileRef } from "../platform";
import { toastLoss } from "./loss";
import { reportFailure } from "./report";

/** How far into a file its "%PDF" signature may start (readers accept leading junk). */
export const PDF_SIGNATURE_WINDOW = 1024;

const PDF_SIGNATURE = [0x25, 0x50, 0x44, 0x46]; // "%PDF"

/** Where "%PDF" begins within the first 1024 bytes, or -1. */
export function pdfSignatureOffset(bytes: Uint8Array): number {
  const last = Math.min(bytes.length, PDF_SIGNATURE_WINDOW) - 1;
  outer: for (let at = 0; at <= last && at + PDF_SIGNATURE.length <= bytes.length; at++) {
    for (let k = 0; k < PDF_SIGNATURE.length; k++) if (bytes[at + k] !== PDF_SIGNATURE[k]) continue outer;
    return at;
  }
  return -1;
}

/** Whether bytes are a PDF file: "%PDF" begins within their first 1024 bytes. */
export function looksLikePdf(bytes: Uint8Array): boolean {
  return pdfSignatureOffset(bytes) >= 0;
}

/** The open dialog for a kind of file ("text" or "pdf"), then the chosen file as a tab. */
export async function doOpenFile(host: DocumentHost, kind: "text" | "pdf"): Promise<void> {
  const platform = host.platform;
  if (!platform.openFile) return;
  try {
    const opened = await platform.openFile(kind);
    if (!opened) return;
    await openBytes(host, opened.file, opened.bytes);
  } catch (error) {
    reportFailure("打开文件失败", error);
  }
}

/** Reads a file by its path and opens it as a tab (or refreshes the tab that has it). */
export async function openPath(host: DocumentHost, path: string): Promise<void> {
  const platform = host.platform;
  if (!platform.readFile) return;
  try {
    const bytes = await platform.readFile(path);
    await openBytes(host, { path, name: baseName(path) }, bytes);
  } catch (error) {
    reportFailure("打开文件失败", error, path);
  }
}

/**
 * Turns a file's bytes into a new tab, or refreshes the tab that has this exact path:
 * read again when it is unmodified, only made active when it holds edits. A PDF goes to
 * the PDF import instead, unless `asText` says it was found to be text after all.
 */
export async function openBytes(
  host: DocumentHost,
  file: FileRef,
  bytes: Uint8Array,
  options: { asText?: boolean } = {},
): Promise<void> {
  if (!options.asText && host.importPdfBytes && looksLikePdf(bytes)) {
    await host.importPdfBytes(file, bytes);
    return;
  }
  const read = await readFileText(bytes);
  const text = read.text;
  // Looked up only now, after the one await: of two opens of one path, the later one
  // finds the tab the earlier one made.
  const open = host.state.docs.find((doc) => doc.path !== null && doc.path === file.path);
  if (open) {
    if (!isDirty(open)) {
      open.text = text;
      open.savedText = text;
      open.encoding = read.encoding;
      open.eol = read.eol;
      open.lossy = read.lossy;
      if (open.viewMode === "edit") open.viewMode = defaultViewMode(open.mode);
    }
    activate(host, open.id);
    return;
  }
  const mode = modeFromFileName(file.name) ?? (looksLikeMarkdown(text) ? "markdown" : "plain");
  const doc: Document = {
    id: nextDocId(host),
    name: file.name,
    path: file.path,
    mode,
    encoding: read.encoding,
    eol: read.eol,
    text,
    savedText: text,
    viewMode: defaultViewMode(mode),
    auto: fileExtension(file.name) === "",
    lossy: read.lossy,
  };
  addDocument(host, doc);
  host.rememberRecent?.({ path: file.path, name: file.name });
  if (doc.lossy) toastLoss("opened", doc);
  else toast("msg.opened", { name: file.name });
}
