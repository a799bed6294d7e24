import { DEFAULT_TEXT_SIZE, isCjkChar, type PdfLine } from "./lines";

/** A piece of the rebuilt document. */
export type PdfBlock = { kind: "heading"; level: number; text: string } | { kind: "paragraph"; text: string };

/** A line this much larger than the body text may be a heading. */
const HEADING_RATIO = 1.15;
/** A heading is never longer than this many characters. */
const LONGEST_HEADING = 60;
/** A line ending in one of these is never a heading. */
const CLOSING_PUNCTUATION = /[。！？；：，、,.;:!?]$/;
/** A line ending this many body sizes before the right edge ends its paragraph. */
const SHORT_LINE_MARGIN = 1.2;
/** A gap this many median gaps wide ends a paragraph. */
const PARAGRAPH_GAP = 1.6;
/** Line gaps from this many body sizes on are not counted in the median. */
const GAP_WINDOW = 4;
/** The line gap of a page with no usable gap, in body sizes. */
const DEFAULT_GAP = 1.5;
/** A line that repeats at the top or bottom of this share of the pages is a running header. */
const RUNNING_SHARE = 0.6;

const median = (sorted: readonly number[]) => sorted[Math.floor(sorted.length / 2)];

function runningKey(text: string): string {
  return text.replace(/[\s0-9\uff10-\uff19]/g, "");
}

function edgeLines(lines: readonly PdfLine[]): PdfLine[] {
  return [...lines.slice(0, 2), ...lines.slice(-2)];
}

/**
 * Removes running headers and footers: a line among the first two or last two of a page
 * whose text, without white space and digits, stands there on at least 60 % of the pages
 * (and on at least two). Fewer than three pages stay as they are.
 */
export function stripRunningHeaders(pages: readonly PdfLine[][]): PdfLine[][] {
  if (pages.length < 3) return pages.map((p) => p.slice());
  const counts = new Map<string, number>();
  for (const lines of pages) {
    // Once per page: on a page of two or three lines the edge groups overlap, and a short
    // page must not count as two pages by itself.
    const keys = new Set(edgeLines(lines).map((line) => runningKey(line.text)));
    for (const key of keys) if (key !== "") counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const threshold = Math.max(2, Math.ceil(RUNNING_SHARE * pages.length));
  const running = new Set([...counts].filter(([, n]) => n >= threshold).map(([key]) => key));
  if (running.size === 0) return pages.map((p) => p.slice());
  return pages.map((lines) =>
    lines.filter((line, i) => !((i < 2 || i >= lines.length - 2) && running.has(runningKey(line.text)))),
  );
}

/** The median line height of all pages: the body text size. */
export function pdfBodySize(lines: readonly PdfLine[]): number {
  if (lines.length === 0) return DEFAULT_TEXT_SIZE;
  return median(lines.map((line) => line.height).sort((a, b) => a - b));
}

/** The median gap between consecutive baselines of a page, leaving out jumps. */
export function pdfMedianGap(lines: readonly PdfLine[], body: number): number {
  const gaps: number[] = [];
  for (let i = 1; i < lines.length; i++) {
    const gap = lines[i - 1].y - lines[i].y;
    if (gap > 0 && gap < GAP_WINDOW * body) gaps.push(gap);
  }
  return gaps.length === 0 ? DEFAULT_GAP * body : median(gaps.sort((a, b) => a - b));
}

/** Heading level of a line `ratio` times the body size. */
export function headingLevel(ratio: number): number {
  if (ratio >= 1.75) return 1;
  if (ratio >= 1.45) return 2;
  if (ratio >= 1.28) return 3;
  return 4;
}

/** Joins a paragraph's lines: hyphenation undone, CJK without blanks, other lines with one. */
export function joinParagraphLines(texts: readonly string[]): string {
  if (texts.length === 0) return "";
  let out = texts[0];
  for (let i = 1; i < texts.length; i++) {
    const next = texts[i];
    const last = out[out.length - 1];
    if (next.startsWith("-") || last === "\u00ad") out += next.startsWith("-") ? next.slice(1) : next;
    else if (last === "-") out = out.slice(0, -1) + next;
    else if (isCjkChar(last) || isCjkChar(next[0])) out += next;
    else out += " " + next;
  }
  return out;
}

/** The headings and paragraphs of one page's lines. */
export function pdfLinesToBlocks(lines: readonly PdfLine[], body: number): PdfBlock[] {
  const blocks: PdfBlock[] = [];
  const gap = pdfMedianGap(lines, body);
  const rightEdge = lines.reduce((edge, line) => Math.max(edge, line.x1), -Infinity);
  let paragraph: string[] = [];
  let previous: PdfLine | null = null;
  const endParagraph = () => {
    if (paragraph.length > 0) blocks.push({ kind: "paragraph", text: joinParagraphLines(paragraph) });
    paragraph = [];
  };
  for (const line of lines) {
    if (previous && (rightEdge - previous.x1 > SHORT_LINE_MARGIN * body || previous.y - line.y > PARAGRAPH_GAP * gap)) {
      endParagraph();
    }
    previous = line;
    const ratio = line.height / body;
    if (ratio >= HEADING_RATIO && [...line.text].length <= LONGEST_HEADING && !CLOSING_PUNCTUATION.test(line.text)) {
      endParagraph();
      blocks.push({ kind: "heading", level: headingLevel(ratio), text: line.text });
      previous = null;
    } else {
      paragraph.push(line.text);
    }
  }
  endParagraph();
  return blocks;
}
