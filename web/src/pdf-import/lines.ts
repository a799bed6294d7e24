/** One positioned text piece of a page: baseline origin in PDF user space (y grows upwards). */
export interface PdfTextItem {
  text: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** One line of a page. */
export interface PdfLine {
  text: string;
  /** Leftmost start and rightmost end. */
  x0: number;
  x1: number;
  /** Baseline of its first item. */
  y: number;
  /** Largest item height. */
  height: number;
}

/** A text piece as the PDF reader gives it (pdf.js's text content item). */
export interface PdfRawItem {
  str?: unknown;
  transform?: unknown;
  width?: unknown;
  height?: unknown;
}

/** Height of a piece that states none (points). */
export const DEFAULT_TEXT_SIZE = 10;
/** Two baselines this close (points) count as level when items are sorted. */
const LEVEL_BASELINES = 0.5;
/** An item joins a line when its baseline is within this share of the smaller height. */
const SAME_LINE_SHARE = 0.45;
/** A gap wider than this share of the item height is a word gap. */
const WORD_GAP_SHARE = 0.22;

/** CJK ideographs, radicals, punctuation and full-width forms. */
export function isCjkChar(ch: string | undefined): boolean {
  if (!ch) return false;
  const c = ch.charCodeAt(0);
  return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef) || (c >= 0x3000 && c <= 0x303f);
}

const WHITE_SPACE = /^\s$/;

/**
 * Whether two pieces placed a word gap apart need a blank between them: not beside CJK
 * text, which has no blanks, and not where one side already has one. Between any other
 * two characters the gap is a word space: "test:" and "of" become "test: of", "café"
 * and "au" "café au".
 */
export function needsSpace(left: string, right: string): boolean {
  if (left === "" || right === "") return false;
  const last = left[left.length - 1];
  const first = right[0];
  if (isCjkChar(last) || isCjkChar(first)) return false;
  return !WHITE_SPACE.test(last) && !WHITE_SPACE.test(first);
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The text pieces of a page, without blank ones; no-break spaces read as blanks. */
export function pdfTextItems(items: readonly PdfRawItem[]): PdfTextItem[] {
  const out: PdfTextItem[] = [];
  for (const item of items) {
    if (typeof item.str !== "string") continue;
    const text = item.str.replace(/\u00a0/g, " ");
    if (text.trim() === "") continue;
    const t = Array.isArray(item.transform) ? item.transform : [];
    const x = finite(t[4]) ? t[4] : 0;
    const y = finite(t[5]) ? t[5] : 0;
    let height = DEFAULT_TEXT_SIZE;
    if (finite(item.height) && item.height > 0) height = item.height;
    else {
      const vector = Math.hypot(finite(t[2]) ? t[2] : 0, finite(t[3]) ? t[3] : 0);
      if (vector !== 0) height = vector;
    }
    out.push({ text, x, y, width: finite(item.width) ? item.width : 0, height });
  }
  return out;
}

/** The lines of a page, top to bottom, each read left to right. */
export function groupPdfLines(raw: readonly PdfRawItem[]): PdfLine[] {
  const items = pdfTextItems(raw);
  items.sort((a, b) => (Math.abs(a.y - b.y) > LEVEL_BASELINES ? b.y - a.y : a.x - b.x));
  const groups: { y: number; height: number; items: PdfTextItem[] }[] = [];
  let current: (typeof groups)[number] | null = null;
  for (const item of items) {
    if (current && Math.abs(current.y - item.y) <= Math.max(1, SAME_LINE_SHARE * Math.min(current.height, item.height))) {
      current.height = Math.max(current.height, item.height);
      current.items.push(item);
    } else {
      current = { y: item.y, height: item.height, items: [item] };
      groups.push(current);
    }
  }
  const lines: PdfLine[] = [];
  for (const group of groups) {
    const row = group.items.slice().sort((a, b) => a.x - b.x);
    let text = "";
    let x0 = Infinity;
    let x1 = -Infinity;
    let previous: PdfTextItem | null = null;
    for (const item of row) {
      if (previous) {
        const gap = item.x - (previous.x + previous.width);
        if (gap > WORD_GAP_SHARE * item.height && needsSpace(text, item.text)) text += " ";
      }
      text += item.text;
      x0 = Math.min(x0, item.x);
      x1 = Math.max(x1, item.x + item.width);
      previous = item;
    }
    text = text.replace(/[ \t]+/g, " ").trim();
    if (text !== "") lines.push({ text, x0, x1, y: group.y, height: group.height });
  }
  return lines;
}
