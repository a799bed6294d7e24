// Where source lines sit in the rendered preview. The Markdown pipeline writes the
// 0-based source lines of each block into `data-line` and `data-line-end`; these
// functions read them back and turn lines into scroll offsets and back.

/** A block of the preview and the source lines it came from (0-based, endLine ≥ line). */
export interface PreviewAnchor {
  line: number;
  endLine: number;
  element: HTMLElement;
}

/** Anything whose top edge can be measured on screen. */
export interface MeasuredBox {
  getBoundingClientRect(): { readonly top: number };
}

/**
 * One source line inside a paragraph: its 0-based line, the paragraph's last line, and
 * a box over the line's content. With breaks on, each source line of a paragraph has one.
 */
export interface LineRange {
  line: number;
  endLine: number;
  range: MeasuredBox;
}

/** Where the preview's reading position was: a line and how far its block's top lay above the preview's top. */
export interface PreviewTop {
  line: number;
  offset: number;
}

/** A numeric attribute, or null when it is missing or not a number. */
function lineNumber(text: string | null): number | null {
  if (text === null || text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

const byLine = (a: { line: number }, b: { line: number }): number => a.line - b.line;

/** Every element under `root` with a numeric `data-line`, sorted by line (document order among equal lines). */
export function collectPreviewAnchors(root: ParentNode): PreviewAnchor[] {
  const anchors: PreviewAnchor[] = [];
  for (const element of Array.from(root.querySelectorAll<HTMLElement>("[data-line]"))) addAnchor(anchors, element);
  return anchors.sort(byLine);
}

/** The anchors of one top-level block: the block itself and every element inside it. */
export function collectBlockAnchors(block: Element): PreviewAnchor[] {
  const anchors: PreviewAnchor[] = [];
  if (block.hasAttribute("data-line")) addAnchor(anchors, block as HTMLElement);
  for (const element of Array.from(block.querySelectorAll<HTMLElement>("[data-line]"))) addAnchor(anchors, element);
  return anchors.sort(byLine);
}

function addAnchor(anchors: PreviewAnchor[], element: HTMLElement): void {
  const line = lineNumber(element.getAttribute("data-line"));
  if (line === null) return;
  const end = lineNumber(element.getAttribute("data-line-end"));
  anchors.push({ line, endLine: end === null ? line : Math.max(line, end), element });
}

/**
 * The box over one source line of a paragraph: from `first` up to the next `br` (or the
 * end of its parent). Measured only when asked, so a long document does not keep
 * thousands of live ranges that every later change of the page would have to update;
 * and spanning the whole line, so a line that begins with collapsed white space still
 * measures where its text is.
 */
class SourceLineBox implements MeasuredBox {
  constructor(private readonly first: Node) {}

  getBoundingClientRect(): DOMRect {
    const doc = this.first.ownerDocument ?? document;
    const range = doc.createRange();
    range.setStartBefore(this.first);
    let last: Node = this.first;
    while (last.nextSibling && last.nextSibling.nodeName !== "BR") last = last.nextSibling;
    range.setEndAfter(last);
    return range.getBoundingClientRect();
  }
}

/**
 * One entry per source line that starts a paragraph's content or follows one of its
 * `br` elements, for every paragraph with a numeric `data-line`; sorted by line.
 */
export function collectLineRanges(root: ParentNode): LineRange[] {
  const ranges: LineRange[] = [];
  for (const paragraph of Array.from(root.querySelectorAll("p[data-line]"))) addLineRanges(ranges, paragraph);
  return ranges.sort(byLine);
}

/** The line ranges of one top-level block, the block itself included. */
export function collectBlockLineRanges(block: Element): LineRange[] {
  const ranges: LineRange[] = [];
  if (block.matches("p[data-line]")) addLineRanges(ranges, block);
  for (const paragraph of Array.from(block.querySelectorAll("p[data-line]"))) addLineRanges(ranges, paragraph);
  return ranges.sort(byLine);
}

function addLineRanges(ranges: LineRange[], paragraph: Element): void {
  const line = lineNumber(paragraph.getAttribute("data-line"));
  if (line === null) return;
  const end = lineNumber(paragraph.getAttribute("data-line-end"));
  const endLine = end === null ? line : Math.max(line, end);
  if (paragraph.firstChild) ranges.push({ line, endLine, range: new SourceLineBox(paragraph.firstChild) });
  let current = line;
  for (const br of Array.from(paragraph.querySelectorAll("br"))) {
    current += 1;
    if (br.nextSibling) ranges.push({ line: current, endLine, range: new SourceLineBox(br.nextSibling) });
  }
}

/** Index of the last entry whose line is at most `line`, or -1. */
export function lastAtMost(list: readonly { line: number }[], line: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (list[mid].line <= line) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

/**
 * The preview scroll offset at which 1-based source `line` begins, or null without
 * anchors. Inside a paragraph with line ranges the line's own box decides (lines
 * between two boxes are interpolated); elsewhere the block holding the line, at the
 * line's share of its height. A line at or past `lineCount` is the preview's bottom.
 */
export function previewOffsetForLine(
  element: HTMLElement,
  anchors: readonly PreviewAnchor[],
  line: number,
  lineCount = Infinity,
  lineRanges: readonly LineRange[] = [],
): number | null {
  const r = line - 1;
  const frameTop = element.getBoundingClientRect().top;
  const offsetOf = (top: number): number => top - frameTop + element.scrollTop;

  const i = lastAtMost(lineRanges, r);
  if (i >= 0 && r <= lineRanges[i].endLine) {
    const first = lineRanges[i];
    const y1 = offsetOf(first.range.getBoundingClientRect().top);
    if (first.line === r) return y1;
    const next = lineRanges[i + 1];
    if (next && next.line <= first.endLine) {
      const y2 = offsetOf(next.range.getBoundingClientRect().top);
      return y1 + ((y2 - y1) * (r - first.line)) / Math.max(1, next.line - first.line);
    }
  }

  if (anchors.length === 0) return null;
  if (line >= lineCount) return element.scrollHeight;
  const j = Math.max(0, lastAtMost(anchors, r));
  const anchor = anchors[j];
  const next = anchors[j + 1];
  const span = anchor.endLine > anchor.line ? anchor.endLine - anchor.line : next ? Math.max(1, next.line - anchor.line) : 1;
  const fraction = Math.min(1, Math.max(0, (r - anchor.line) / span));
  const box = anchor.element.getBoundingClientRect();
  return offsetOf(box.top) + fraction * box.height;
}

/**
 * The reading position: the last anchor whose top is at or above the preview's top,
 * with how far above it is; the first anchor (with a negative offset) when all lie below.
 * Blocks are laid out in source order, so their tops rise with the line and a binary
 * search finds the anchor without measuring the whole document.
 */
export function capturePreviewTop(element: HTMLElement, anchors: readonly PreviewAnchor[]): PreviewTop | null {
  if (anchors.length === 0) return null;
  const frameTop = element.getBoundingClientRect().top;
  const topOf = (k: number): number => anchors[k].element.getBoundingClientRect().top;
  let lo = 0;
  let hi = anchors.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (topOf(mid) <= frameTop) lo = mid + 1;
    else hi = mid;
  }
  const k = Math.max(0, lo - 1);
  return { line: anchors[k].line, offset: frameTop - topOf(k) };
}

/**
 * Scrolls the preview so that the block of `saved.line` (the last at or before it, else
 * the first) stands where the captured block stood: the text that was at the top of
 * the preview before a render is at the top again.
 */
export function restorePreviewTop(element: HTMLElement, anchors: readonly PreviewAnchor[], saved: PreviewTop | null): void {
  if (!saved || anchors.length === 0) return;
  const anchor = anchors[Math.max(0, lastAtMost(anchors, saved.line))];
  const frameTop = element.getBoundingClientRect().top;
  const top = anchor.element.getBoundingClientRect().top;
  element.scrollTop = Math.max(0, element.scrollTop + (top - frameTop) + saved.offset);
}
