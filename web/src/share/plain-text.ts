import type { MarkdownIt } from "markdown-it";
import { createMarkdownRenderer, DEFAULT_RENDER_OPTIONS, renderMath, type MathRenderer, type RenderOptions } from "../markdown";
import { LruCache } from "../markdown/lru";
import type { MathEnv } from "../markdown/math-rules";

const TAG = /<[^>]*>/g;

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
  return tidyText(doc.body?.textContent ?? "");
}

function tidyText(text: string): string {
  return text
    .replace(/\u200b/g, "")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

// The renderer's own markup is regular: raw HTML is off, and markdown-it, KaTeX and the fence
// renderers write tags whose attribute values are escaped, and text in which "&", "<" and ">"
// are escaped. Its text content is then the markup without its tags, the escapes undone, and
// without the one line feed an HTML parser drops after <pre>: read that way, a megabyte of
// Markdown costs a fraction of what building its document would. Markup outside that shape
// (comments, elements with raw or hidden text, other references, carriage returns) goes
// through htmlToPlainText.
const IRREGULAR = /<!|<\/?(?:script|style|annotation|textarea|listing|plaintext|xmp|noscript|noembed|noframes|iframe|template|title)\b|&(?!(?:amp|lt|gt|quot|#39|#x27);)|[\r\0]/i;
const REFERENCES: Record<string, string> = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#39;": "'", "&#x27;": "'" };

function rendererText(html: string): string {
  if (IRREGULAR.test(html)) return htmlToPlainText(html);
  return tidyText(
    html
      .replace(/(<pre\b[^>]*>)\n/g, "$1")
      .replace(TAG, "")
      .replace(/&(?:amp|lt|gt|quot|#39|#x27);/g, (ref) => REFERENCES[ref]!),
  );
}

// A formula's markup is most of a rendered document (thousands of characters each), and
// parsing it only to read its text would take longer than the render. KaTeX writes tags and
// escaped text alone, its attribute values escaped too, so without its tags a formula's markup
// is exactly its text content, still escaped for HTML: rendered that way, the page is the
// preview's with each formula's markup reduced to its text, and reads the same.
const MATH_TEXT_ENTRIES = 4000;
const mathTextCache = new LruCache<string>(MATH_TEXT_ENTRIES);

const mathText: MathRenderer = (tex, displayMode, limits) => {
  const key = `${JSON.stringify(limits ?? null)}${displayMode ? "D" : "I"}${tex}`;
  let text = mathTextCache.get(key);
  if (text === undefined) {
    text = renderMath(tex, displayMode, limits).replace(TAG, "");
    mathTextCache.set(key, text);
  }
  return text;
};

const textRenderers = new Map<boolean, MarkdownIt>();

function textRendererFor(breaks: boolean): MarkdownIt {
  let md = textRenderers.get(breaks);
  if (!md) {
    md = createMarkdownRenderer(mathText, breaks);
    textRenderers.set(breaks, md);
  }
  return md;
}

/**
 * The plain text of Markdown `source` as the preview renders it with `options`: the same as
 * `htmlToPlainText(renderMarkdown(source, options))`.
 */
export function markdownToPlainText(source: string, options: RenderOptions = DEFAULT_RENDER_OPTIONS): string {
  const env: MathEnv = { math: options.math };
  return rendererText(textRendererFor(options.breaks).render(source, env));
}
