import { toast } from "../app/hooks";
import { createDocument } from "../documents/document-app";
import type { DocumentHost } from "../documents/document-host";
import { readFileText } from "../documents/file-text";
import { openBytes, pdfSignatureOffset } from "../files/open";
import { failureText } from "../files/report";
import type { FileRef } from "../platform";
import { logError } from "../shell/log";
import { pdfToMarkdown } from "./reader";

/** The name of the document a PDF becomes: its name without ".pdf", and ".md". */
export function importedName(name: string): string {
  const base = name.replace(/\.pdf$/i, "");
  return `${base === "" ? name : base}.md`;
}

// A text file that mentions "%PDF" near its start is sent here too. When the reader finds
// no PDF in it and it reads as text without loss, it is text.
async function isTextAfterAll(error: unknown, bytes: Uint8Array): Promise<boolean> {
  if ((error as { name?: unknown } | null)?.name !== "InvalidPDFException") return false;
  if (pdfSignatureOffset(bytes) <= 0) return false;
  return (await readFileText(bytes)).lossy === false;
}

/**
 * Opens the text of a PDF as a new, unsaved Markdown document named after the file.
 * A PDF without text opens nothing; every outcome is told in a toast.
 */
export async function importPdfBytes(host: DocumentHost, file: FileRef, bytes: Uint8Array): Promise<void> {
  toast("msg.pdfParsing", { name: file.name });
  try {
    const result = await pdfToMarkdown(bytes);
    if (result.pagesWithText === 0) {
      toast("msg.pdfNoText", { name: file.name, pages: String(result.pages) });
      return;
    }
    createDocument(host, { name: importedName(file.name), text: result.markdown });
    toast("msg.pdfImported", { name: file.name, pages: String(result.pages), chars: String(result.chars) });
  } catch (error) {
    if (await isTextAfterAll(error, bytes)) {
      await openBytes(host, file, bytes, { asText: true });
      return;
    }
    logError("pdf", "导入 PDF 失败", `${file.path}: ${failureText(error)}`);
    toast("msg.pdfImportFailed", { error: failureText(error) });
  }
}
