import type { Document } from "../app/types";
import type { RenderOptions } from "../markdown";
import { markdownToPlainText } from "./plain-text";

/** What a share or a copy hands out. */
export interface SharePayload {
  /** The document's name without its last extension. */
  title: string;
  /** The source: the selection when it holds more than white space, else the whole text. */
  markdown: string;
  /** What a reader sees: the rendered text of a Markdown document, the source of a plain one. */
  text: string;
}

/** Name used as the title of a document without a name. */
export const UNTITLED_SHARE_TITLE = "Quillbook";

/**
 * `name` without its last extension ("a.tar.gz" → "a.tar"); the whole name when that leaves
 * nothing (".md"), "Quillbook" for an empty name; trimmed.
 */
export function shareTitle(name: string): string {
  if (name === "") return UNTITLED_SHARE_TITLE;
  const stem = name.replace(/\.[^./\\]+$/, "");
  return (stem === "" ? name : stem).trim();
}

/** What a share hands out of `doc`: the `selection` when it holds more than white space, else the whole text. */
export function shareSource(doc: Pick<Document, "text">, selection: string): string {
  return selection.trim() !== "" ? selection : doc.text;
}

/** The payload of `doc` with the editor's `selection`, rendered with the preview's `options`. */
export function buildSharePayload(
  doc: Pick<Document, "name" | "mode" | "text">,
  selection: string,
  options?: RenderOptions,
): SharePayload {
  const markdown = shareSource(doc, selection);
  return {
    title: shareTitle(doc.name),
    markdown,
    text: doc.mode === "markdown" ? markdownToPlainText(markdown, options) : markdown,
  };
}
