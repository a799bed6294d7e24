import { DEFAULT_RENDER_OPTIONS, renderMarkdown, type RenderOptions } from "../markdown";

/** Elements whose text is no part of what a reader sees: MathML's sources, styles, scripts. */
const HIDDEN_TEXT = "annotation, style, script";

/**
 * The text a reader of rendered `html` sees, for pasting into a chat: without the text of
 * annotation, style and script elements and without zero-width spaces (KaTeX puts one into
 * every fraction and root), no blanks at the ends of lines, at most one empty line in a row,
 * trimmed. Parsed with `DOMParser`, whose document is inert: nothing is fetched or run.
 */
export function htmlToPlainText(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const el of doc.querySelectorAll(HIDDEN_TEXT)) el.remove();
  return (doc.body?.textContent ?? "")
    .replace(/\u200b/g, "")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

/** The plain text of Markdown `source` as the preview renders it with `options`. */
export function markdownToPlainText(source: string, options: RenderOptions = DEFAULT_RENDER_OPTIONS): string {
  return htmlToPlainText(renderMarkdown(source, options));
}
