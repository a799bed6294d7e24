import { hardPieces, safeCut } from "./cut-text";
import {
  bodyRows,
  CODE_PIECE_CHARS,
  emptyCopy,
  joinPreLines,
  listStart,
  paragraphCutPosition,
  preLines,
  prePiece,
  splitPrintBlock,
  tableOfWrapper,
  tablePiece,
} from "./split";

/** Whether a candidate piece, as a whole block, fits on an empty sheet. */
export type FitTest = (candidate: Element) => boolean;

// Finer cuts for a block that is still taller than an empty sheet once the ordinary rules
// are done with it. Each cut gives at least two pieces that each hold strictly less than the
// block, so cutting again always ends; what cannot be cut (an image, a formula, one table
// row) is left to the sheet's bottom edge.

const BLOCK_TAGS = new Set([
  "ADDRESS", "ARTICLE", "ASIDE", "BLOCKQUOTE", "DETAILS", "DIV", "DL", "FIELDSET", "FIGURE", "FOOTER", "FORM",
  "H1", "H2", "H3", "H4", "H5", "H6", "HEADER", "HR", "LI", "OL", "P", "PRE", "SECTION", "TABLE", "UL",
]);

/** Elements that are drawn as one picture and are never cut. */
function isAtomic(node: Node): boolean {
  if (node.nodeType !== 1) return false;
  const el = node as Element;
  const tag = el.tagName.toUpperCase();
  return tag === "IMG" || tag === "SVG" || tag === "BR" || el.classList.contains("katex") || el.classList.contains("katex-display");
}

function isBlock(node: Node): boolean {
  return node.nodeType === 1 && BLOCK_TAGS.has((node as Element).tagName.toUpperCase());
}

function contentNodes(el: Element): Node[] {
  return Array.from(el.childNodes).filter((n) => n.nodeType === 1 || (n.nodeType === 3 && n.textContent !== ""));
}

/**
 * The largest k in 1..count-1 for which `build(0, k)` fits, by bisection (a longer prefix
 * never fits where a shorter one does not); 1 when not even that fits.
 */
function fittingPrefix(count: number, build: (from: number, to: number) => Element, fits: FitTest): number {
  let lo = 1;
  let hi = count - 1;
  let best = 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (fits(build(0, mid))) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

/** Cuts a run of `count` parts after the longest prefix that fits; null for fewer than two parts. */
function cutRun(count: number, build: (from: number, to: number) => Element, fits: FitTest): Element[] | null {
  if (count < 2) return null;
  const k = fittingPrefix(count, build, fits);
  return [build(0, k), build(k, count)];
}

/** Gives a continuation piece of a container no top margin and a leading piece no bottom margin. */
function joinMargins(pieces: Element[], keepFirstTop: boolean, keepLastBottom: boolean): Element[] {
  pieces.forEach((piece, i) => {
    const style = (piece as HTMLElement).style;
    if (!style) return;
    if (i > 0 || !keepFirstTop) style.marginTop = "0";
    if (i < pieces.length - 1 || !keepLastBottom) style.marginBottom = "0";
  });
  return pieces;
}

function hasZeroMargin(el: Element, side: "marginTop" | "marginBottom"): boolean {
  return (el as HTMLElement).style?.[side] === "0" || (el as HTMLElement).style?.[side] === "0px";
}

/** `nodes` copied into an empty copy of `container`. */
function containerPiece(container: Element, nodes: readonly Node[]): Element {
  const piece = emptyCopy(container);
  for (const n of nodes) piece.append(n.cloneNode(true));
  return piece;
}

function recutPre(pre: Element, fits: FitTest): Element[] | null {
  const text = pre.textContent ?? "";
  const { lines, finalLineFeed } = preLines(text);
  if (lines.length >= 2) {
    const build = (from: number, to: number) => prePiece(pre, joinPreLines(lines, from, to, finalLineFeed));
    return cutRun(lines.length, build, fits);
  }
  const line = lines[0] ?? "";
  if (line.length <= CODE_PIECE_CHARS) return null;
  const parts = hardPieces(line, CODE_PIECE_CHARS);
  if (finalLineFeed) parts[parts.length - 1] += "\n";
  return parts.map((part) => prePiece(pre, part));
}

function recutTable(table: HTMLTableElement, wrapper: Element | null, fits: FitTest): Element[] | null {
  const rows = bodyRows(table);
  return cutRun(rows.length, (from, to) => tablePiece(table, wrapper, rows.slice(from, to)), fits);
}

/** Cuts one text node's worth of inline text where the sheet runs out, after a separator when one is near. */
function cutText(container: Element, text: string, fits: FitTest): Element[] | null {
  if (text.length < 2) return null;
  const doc = container.ownerDocument;
  const build = (from: number, to: number) => {
    const piece = emptyCopy(container);
    piece.append(doc.createTextNode(text.slice(from, to)));
    return piece;
  };
  let k = fittingPrefix(text.length, build, fits);
  k = paragraphCutPosition(text.slice(0, k), k);
  k = safeCut(text, k);
  if (k <= 0 || k >= text.length) k = safeCut(text, Math.ceil(text.length / 2));
  if (k <= 0 || k >= text.length) return null;
  return [build(0, k), build(k, text.length)];
}

/**
 * Inline content (a paragraph, a heading, an item of a tight list, emphasis or code inside
 * them): cut between its nodes, else inside its one text, else inside its one element.
 */
function recutInline(container: Element, fits: FitTest): Element[] | null {
  const nodes = contentNodes(container);
  if (nodes.length >= 2) {
    return cutRun(nodes.length, (from, to) => containerPiece(container, nodes.slice(from, to)), fits);
  }
  const only = nodes[0];
  if (!only) return null;
  if (only.nodeType === 3) return cutText(container, only.textContent ?? "", fits);
  if (isAtomic(only)) return null;
  const inner = only as Element;
  const wrap = (piece: Element) => containerPiece(container, [piece]);
  const pieces = recutInline(inner, (candidate) => fits(wrap(candidate)));
  return pieces && pieces.map(wrap);
}

/** Groups a container's children into blocks and runs of inline content between them. */
function units(container: Element): Node[][] {
  const out: Node[][] = [];
  let inline: Node[] = [];
  for (const node of contentNodes(container)) {
    if (isBlock(node)) {
      if (inline.length > 0) out.push(inline);
      inline = [];
      out.push([node]);
    } else if (node.nodeType === 1 || (node.textContent ?? "").trim() !== "") {
      inline.push(node);
    } else if (inline.length > 0) {
      inline.push(node);
    }
  }
  if (inline.length > 0) out.push(inline);
  return out;
}

/** A block quote, a list item or another container: cut between its children, else inside its one child. */
function recutContainer(container: Element, fits: FitTest): Element[] | null {
  const parts = units(container);
  if (parts.length >= 2) {
    const build = (from: number, to: number) => containerPiece(container, parts.slice(from, to).flat());
    return cutRun(parts.length, build, fits);
  }
  const only = parts[0];
  if (!only) return null;
  const first = only[0]!;
  if (only.length > 1 || !isBlock(first)) return recutInline(containerPiece(container, only), fits);
  const wrap = (piece: Element) => containerPiece(container, [piece]);
  const pieces = cutPrintBlock(first as Element, (candidate) => fits(wrap(candidate)));
  return pieces && pieces.map(wrap);
}

/** A list of one item: the item cut along its children, each piece its own list; numbers stay. */
function recutSingleItemList(list: Element, fits: FitTest): Element[] | null {
  const item = Array.from(list.children).find((c) => c.tagName === "LI");
  if (!item) return null;
  const wrap = (piece: Element, continued: boolean) => {
    const out = emptyCopy(list) as unknown as HTMLElement;
    if (continued) (piece as HTMLElement).style.listStyleType = "none";
    out.append(piece);
    return out as unknown as Element;
  };
  const pieces = recutContainer(item, (candidate) => fits(wrap(candidate, false)));
  if (!pieces) return null;
  const wrapped = pieces.map((piece, i) => wrap(piece, i > 0));
  if (list.tagName === "OL") {
    const start = listStart(list);
    for (const piece of wrapped) piece.setAttribute("start", String(start));
  }
  return joinMargins(wrapped, !hasZeroMargin(list, "marginTop"), !hasZeroMargin(list, "marginBottom"));
}

/**
 * Finer pieces of a block that is taller than an empty sheet, or null when it cannot be
 * cut further. Code goes by lines, then 400 characters; tables by rows; lists, block
 * quotes and items along their children; paragraphs and headings inside their text.
 */
export function recutPrintBlock(el: Element, fits: FitTest): Element[] | null {
  const tag = el.tagName;
  if (tag === "PRE") return recutPre(el, fits);
  if (tag === "TABLE") return recutTable(el as HTMLTableElement, null, fits);
  const table = tableOfWrapper(el);
  if (table) return recutTable(table, el, fits);
  if (tag === "UL" || tag === "OL") return recutSingleItemList(el, fits);
  if (tag === "BLOCKQUOTE" || tag === "LI" || tag === "DIV" || tag === "FIGURE" || tag === "SECTION") {
    const pieces = recutContainer(el, fits);
    return pieces && joinMargins(pieces, !hasZeroMargin(el, "marginTop"), !hasZeroMargin(el, "marginBottom"));
  }
  if (isAtomic(el) || tag === "HR") return null;
  const pieces = recutInline(el, fits);
  return pieces && joinMargins(pieces, !hasZeroMargin(el, "marginTop"), !hasZeroMargin(el, "marginBottom"));
}

/**
 * The pieces of a block that does not fit on an empty sheet: the ordinary split when it
 * gives more than one piece, else the finer cut; null when the block stays whole.
 */
export function cutPrintBlock(el: Element, fits: FitTest): Element[] | null {
  const pieces = splitPrintBlock(el);
  if (pieces.length > 1) return pieces;
  return recutPrintBlock(el, fits);
}
