import type { Document } from "../app/types";
import type { ClipboardConversion } from "./convert";
import { isBlank } from "./text";

/** What the paste hook needs of the App. */
export interface PasteApp {
  active(): Document | null;
  /** The wireframe step: a pasted box-drawing block converted, or null to fall through. */
  pasteWireframe?(text: string): string | null;
}

/** The conversion of a pasted text and HTML; null until the capture module has loaded. */
export type PasteConverter = ((text: string, html: string | null) => ClipboardConversion) | null;

/**
 * What the editor pastes in place of the clipboard's text, or null to let the editor paste it as
 * it is: only Markdown documents (or ones whose mode follows their text) are converted.
 */
export function handlePaste(app: PasteApp, text: string, html: string | null, convert: PasteConverter): string | null {
  // Step 1: only documents that are, or may become, Markdown.
  const doc = app.active();
  if (!doc || (doc.mode !== "markdown" && !doc.auto)) return null;
  // Step 2: box-drawing blocks as tables or diagrams, while diagrams show in the editor.
  const box = app.pasteWireframe?.(text) ?? null;
  if (box !== null) return box;
  // Step 3: HTML, tab-separated and aligned columns as Markdown.
  if (!convert) return null;
  const result = convert(text, html);
  if (result.reason === null || isBlank(result.text) || result.text === text) return null;
  return result.text;
}
