import { toast } from "../app/hooks";
import type { AppState } from "../app/state";
import { resolveDoc } from "../documents/document-app";
import type { DocumentHost } from "../documents/document-host";
import { cleanFileName } from "../documents/document-names";
import { failureText } from "../files/report";
import { translate } from "../shell/i18n/translate";
import { markdownToDocx, plainTextToDocx } from "./convert";

/** MIME type of a Word file. */
export const DOCX_MIME = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

/** A saved Word export. */
export interface DocxExport {
  path: string;
  warnings: string[];
}

/** What the export needs of the App: its documents, the line-break setting and the platform. */
export type DocxHost = DocumentHost & { readonly state: AppState };

/**
 * The title of a document's Word file: its name without the last extension, the whole
 * name when that leaves nothing (".md"), the translated "app.untitled" for no name.
 */
export function docxTitle(name: string): string {
  if (name === "") return translate("app.untitled");
  const dot = name.lastIndexOf(".");
  const stem = dot >= 0 && dot < name.length - 1 ? name.slice(0, dot) : name;
  return stem === "" ? name : stem;
}

/** The name the save dialog proposes, cleaned as every save dialog's name is. */
export function docxSaveName(title: string): string {
  return `${cleanFileName(title) || translate("app.untitled")}.docx`;
}

/**
 * Turns a document into a Word file and saves it through the save dialog. Answers the
 * saved path and the images that were not embedded, or null when the dialog was
 * cancelled or the export failed (then a toast says why). The document itself does
 * not change.
 */
export async function exportDocx(host: DocxHost, id?: number | null): Promise<DocxExport | null> {
  const platform = host.platform;
  try {
    const doc = resolveDoc(host, id);
    if (!platform.saveFile) {
      toast("msg.exportUnavailable");
      return null;
    }
    const title = docxTitle(doc.name);
    const { bytes, warnings } =
      doc.mode === "markdown"
        ? markdownToDocx(doc.text, { title, breaks: host.state.previewBreaks })
        : plainTextToDocx(doc.text, { title });
    const saved = await platform.saveFile(null, bytes, {
      name: docxSaveName(title),
      description: "Word",
      extensions: ["docx"],
      mime: DOCX_MIME,
    });
    if (!saved) return null;
    if (warnings.length > 0) toast("msg.docxSavedWarn", { path: saved.path, count: String(warnings.length) });
    else toast("msg.docxSaved", { path: saved.path });
    return { path: saved.path, warnings };
  } catch (error) {
    console.warn("[quillbook] 导出 Word 失败", error);
    toast("msg.docxFailed", { reason: failureText(error) });
    return null;
  }
}
