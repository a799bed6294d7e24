import type { DocMode, ViewMode } from "../app/types";
import { defaultViewMode } from "./document-names";

/** One of the marks of Markdown: whether a text carries it somewhere. */
export interface MarkdownHint {
  test(text: string): boolean;
}

/**
 * Where the "[" of a link or an image in `text` stands, or -1: "[", one or more
 * characters other than "]" and line breaks, "](", one or more characters other than ")"
 * and line breaks, ")". A scan rather than a pattern: a pattern tries every "[" of a line
 * against the whole rest of it, which takes seconds on a long run of "[" without "]".
 */
export function findLink(text: string): number {
  const n = text.length;
  // Where the last search for a ")" stopped: the first ")" or line break from where it
  // began. Searches begin further on each time, so one that begins before it ends there too.
  let paren = -1;
  let open = text.indexOf("[");
  while (open >= 0) {
    // Every "[" before the first "]" closes there, so the first of them is the one to try.
    let close = open + 1;
    while (close < n && !isBreakOr(text.charCodeAt(close), 0x5d)) close++;
    if (close >= n) return -1;
    if (text.charCodeAt(close) === 0x5d && close > open + 1 && text.charCodeAt(close + 1) === 0x28) {
      const from = close + 2;
      if (paren < from) {
        paren = from;
        while (paren < n && !isBreakOr(text.charCodeAt(paren), 0x29)) paren++;
      }
      if (paren < n && paren > from && text.charCodeAt(paren) === 0x29) return open;
    }
    open = text.indexOf("[", close + 1);
  }
  return -1;
}

function isBreakOr(c: number, other: number): boolean {
  return c === other || c === 0x0a || c === 0x0d;
}

/**
 * The eleven marks of Markdown that decide the mode of a document whose name has no
 * extension. Every test but the link test speaks of a line and allows up to three spaces
 * before its mark (the indentation that CommonMark still reads as a block marker).
 */
export const MARKDOWN_HINTS: readonly MarkdownHint[] = [
  // 1. ATX heading: "#" to "######", a blank, then text.
  /^ {0,3}#{1,6}[ \t]+\S/m,
  // 2. "##" to "######" directly followed by text: a heading without its blank.
  /^ {0,3}#{2,6}[ \t]*\S/m,
  // 3. A code fence.
  /^ {0,3}(?:```|~~~)/m,
  // 4. A block quote.
  /^ {0,3}>/m,
  // 5. A bullet item.
  /^ {0,3}[-*+][ \t]+\S/m,
  // 6. An ordered item: 1 to 9 digits, "." or ")".
  /^ {0,3}\d{1,9}[.)][ \t]+\S/m,
  // 7. A thematic break: three or more of one of "-", "*", "_", blanks allowed between.
  /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/m,
  // 8. A table delimiter row of at least two cells.
  /^ {0,3}\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)+\|?[ \t]*$/m,
  // 9. A link or an image, anywhere.
  { test: (text: string) => findLink(text) >= 0 },
  // 10. Display math.
  /^ {0,3}\$\$/m,
  // 11. A line that is one piece of inline math, "$x$".
  /^ {0,3}\$[^$\s][^$\r\n]*\$[ \t]*$/m,
];

/** Whether a text carries any of the `MARKDOWN_HINTS`; never for the empty text. */
export function looksLikeMarkdown(text: string): boolean {
  if (text === "") return false;
  return MARKDOWN_HINTS.some((hint) => hint.test(text));
}

/** The mode a text's look suggests, with that mode's default view. */
export function guessMode(text: string): { mode: DocMode; viewMode: ViewMode } {
  const mode: DocMode = looksLikeMarkdown(text) ? "markdown" : "plain";
  return { mode, viewMode: defaultViewMode(mode) };
}
