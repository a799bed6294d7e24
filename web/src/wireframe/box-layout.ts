// A layout drawn in box-drawing characters rebuilt as a diagram: boxes are found by their
// corners, split where a line runs through them, and turned into panels whose text and
// nested boxes keep their rows. A layout that cannot be rebuilt gives null, never a guess.
import { blockLines, DOUBLE_LINE, HORIZONTALISH, VERTICALISH } from "./box-rows";
import { ASCII_CELL_H, ASCII_CELL_W } from "./ascii";
import { codePointWidth } from "./measure";
import { countWireNodes, WIRE_MAX_NODES, WIRE_MAX_SIDE, type WireframeSpec, type WireNode } from "./model";

/** Deepest recursion of `splitBox`. */
export const SPLIT_MAX_DEPTH = 12;

/** The block as rows of display cells, all as wide as the widest row. */
export interface BoxGrid {
  /** Rows of cells; the second cell of a wide character holds "". */
  cells: string[][];
  width: number;
}

/** A box found in the grid: rows and columns of its corners, and the text in its top border. */
export interface FoundBox {
  top: number;
  left: number;
  bottom: number;
  right: number;
  label?: string;
}

/** Builds the grid of `lines`: each character as wide as its display width, short rows padded with spaces. */
export function buildBoxGrid(lines: readonly string[]): BoxGrid {
  const cells = lines.map((line) => {
    const row: string[] = [];
    for (const ch of line) {
      row.push(ch);
      if (codePointWidth(ch.codePointAt(0)!) === 2) row.push("");
    }
    return row;
  });
  const width = cells.reduce((w, row) => Math.max(w, row.length), 0);
  for (const row of cells) while (row.length < width) row.push(" ");
  return { cells, width };
}

const at = (grid: BoxGrid, r: number, c: number): string => grid.cells[r]?.[c] ?? " ";

const TOP_STROKES = new Set(["─", "┬", "┼"]);
const TOP_FAILS = new Set(["│", "┌", "└", "┘"]);
const LEFT_BOTTOMS = new Set(["└", "┴", "┼"]);
const RIGHT_BOTTOMS = new Set(["┘", "┴", "┼"]);
const LEFT_SIDE = new Set(["│", "├", "┼", "┬", "┴"]);
const BOTTOM_STROKES = new Set(["─", "┴", "┼"]);
const BOTTOM_STOPS = new Set(["│", "┘", "└"]);

/** The light-line boxes of the grid, each once, in the order their top-left corners are met. */
export function findBoxes(grid: BoxGrid): FoundBox[] {
  const boxes: FoundBox[] = [];
  const seen = new Set<string>();
  const rows = grid.cells.length;
  for (let t = 0; t < rows; t++) {
    const row = grid.cells[t]!;
    for (let l = 0; l < grid.width; l++) {
      if (row[l] !== "┌") continue;
      let r = -1;
      let strokes = 0;
      let label = "";
      for (let c = l + 1; c < grid.width; c++) {
        const ch = row[c]!;
        if (ch === "┐") {
          r = c;
          break;
        }
        if (TOP_FAILS.has(ch)) break;
        if (TOP_STROKES.has(ch)) strokes++;
        else label += ch;
      }
      if (r < 0 || strokes < 2) continue;
      let b = -1;
      for (let k = t + 1; k < rows; k++) {
        const ch = at(grid, k, l);
        if (LEFT_BOTTOMS.has(ch) && [r - 1, r, r + 1].some((c) => RIGHT_BOTTOMS.has(at(grid, k, c)))) {
          b = k;
          break;
        }
        if (!LEFT_SIDE.has(ch)) break;
      }
      if (b < 0 || b - t < 1 || r - l < 3) continue;
      let bottomStrokes = 0;
      for (let c = l + 1; c <= r - 1; c++) {
        const ch = at(grid, b, c);
        if (BOTTOM_STOPS.has(ch)) break;
        if (BOTTOM_STROKES.has(ch)) bottomStrokes++;
      }
      if (bottomStrokes < 2) continue;
      const key = `${t},${l},${b},${r}`;
      if (seen.has(key)) continue;
      seen.add(key);
      const text = label.trim();
      boxes.push(text ? { top: t, left: l, bottom: b, right: r, label: text } : { top: t, left: l, bottom: b, right: r });
    }
  }
  return boxes;
}

/** Whether `inner` lies within `outer`, bounds included. */
export function boxInside(inner: FoundBox, outer: FoundBox): boolean {
  return inner.top >= outer.top && inner.bottom <= outer.bottom && inner.left >= outer.left && inner.right <= outer.right;
}

const sameCorners = (a: FoundBox, b: FoundBox) => a.top === b.top && a.left === b.left && a.bottom === b.bottom && a.right === b.right;

const CLEANED = /[─━═┌┐└┘├┤┬┴┼]/g;

/** A line of box text without its strokes: frame characters as spaces, white space collapsed, no outer vertical strokes. */
export function cleanBoxLine(text: string): string {
  return text
    .replace(CLEANED, " ")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/^[│┃║\s]+|[│┃║\s]+$/g, "");
}

function innerText(grid: BoxGrid, r: number, from: number, to: number): string {
  let text = "";
  for (let c = from; c <= to; c++) text += at(grid, r, c);
  return cleanBoxLine(text);
}

/** The cleaned, non-empty text lines strictly inside a box. */
export function boxInnerLines(box: FoundBox, grid: BoxGrid): string[] {
  const lines: string[] = [];
  for (let r = box.top + 1; r < box.bottom; r++) {
    const text = innerText(grid, r, box.left + 1, box.right - 1);
    if (text) lines.push(text);
  }
  return lines;
}

/**
 * The best of increasing candidates: within each run (each at most 2 after the one
 * before) the highest score, ties going to the one nearer the run's middle; across runs
 * only a strictly higher score wins. -1 for none.
 */
export function pickSplit(candidates: readonly number[], scores: readonly number[]): number {
  let best = -1;
  let bestScore = -Infinity;
  let start = 0;
  while (start < candidates.length) {
    let end = start + 1;
    while (end < candidates.length && candidates[end]! - candidates[end - 1]! <= 2) end++;
    const middle = candidates[start + Math.floor((end - start) / 2)]!;
    let pick = start;
    for (let i = start + 1; i < end; i++) {
      const better = scores[i]! > scores[pick]!;
      const nearer = scores[i] === scores[pick] && Math.abs(candidates[i]! - middle) < Math.abs(candidates[pick]! - middle);
      if (better || nearer) pick = i;
    }
    if (scores[pick]! > bestScore) {
      best = candidates[pick]!;
      bestScore = scores[pick]!;
    }
    start = end;
  }
  return best;
}

/** The column where a vertical line runs through the box from top to bottom, or -1. */
export function findVerticalSplit(grid: BoxGrid, box: FoundBox): number {
  const n = box.bottom - box.top + 1;
  const near = (r: number, c: number) => VERTICALISH.has(at(grid, r, c - 1)) || VERTICALISH.has(at(grid, r, c)) || VERTICALISH.has(at(grid, r, c + 1));
  const candidates: number[] = [];
  const scores: number[] = [];
  for (let c = box.left + 2; c <= box.right - 2; c++) {
    if (!near(box.top, c) || !near(box.bottom, c)) continue;
    let close = 0;
    let exact = 0;
    for (let r = box.top; r <= box.bottom; r++) {
      if (near(r, c)) close++;
      if (VERTICALISH.has(at(grid, r, c))) exact++;
    }
    if (close >= Math.ceil(0.9 * n) && exact >= 0.6 * n) {
      candidates.push(c);
      scores.push(exact);
    }
  }
  return pickSplit(candidates, scores);
}

/** The row where a horizontal line runs through the box from side to side, or -1. */
export function findHorizontalSplit(grid: BoxGrid, box: FoundBox): number {
  const n = box.right - box.left + 1;
  const near = (r: number, c: number) => HORIZONTALISH.has(at(grid, r - 1, c)) || HORIZONTALISH.has(at(grid, r, c)) || HORIZONTALISH.has(at(grid, r + 1, c));
  const candidates: number[] = [];
  const scores: number[] = [];
  for (let r = box.top + 1; r <= box.bottom - 1; r++) {
    if (!near(r, box.left) || !near(r, box.right)) continue;
    let close = 0;
    let exact = 0;
    for (let c = box.left; c <= box.right; c++) {
      if (near(r, c)) close++;
      if (HORIZONTALISH.has(at(grid, r, c))) exact++;
    }
    if (close >= Math.ceil(0.9 * n) && exact >= 0.85 * n) {
      candidates.push(r);
      scores.push(exact);
    }
  }
  return pickSplit(candidates, scores);
}

/** A box's place on the canvas: 8 px per column, 18 px per row. */
function pixelBox(box: FoundBox): Required<Pick<WireNode, "x" | "y" | "w" | "h">> {
  return {
    x: box.left * ASCII_CELL_W,
    y: box.top * ASCII_CELL_H,
    w: (box.right - box.left + 1) * ASCII_CELL_W,
    h: (box.bottom - box.top + 1) * ASCII_CELL_H,
  };
}

/** The boxes of one block and what the rebuild steps share. */
class Rebuild {
  constructor(
    readonly grid: BoxGrid,
    /** Boxes inside another box. */
    readonly nested: readonly FoundBox[],
  ) {}

  /** A box split along a line that runs through it, else one panel. */
  splitBox(box: FoundBox, depth: number): WireNode {
    if (depth > SPLIT_MAX_DEPTH || box.right - box.left < 2 || box.bottom - box.top < 2) return this.boxToPanel(box);
    const v = findVerticalSplit(this.grid, box);
    const h = findHorizontalSplit(this.grid, box);
    const vertical = v > box.left && v < box.right;
    const horizontal = h > box.top && h < box.bottom;
    if (!vertical && !horizontal) return this.boxToPanel(box);
    if (vertical && (!horizontal || box.bottom - box.top >= box.right - box.left)) {
      return {
        ...pixelBox(box),
        kind: "none",
        dir: "row",
        children: [this.splitBox({ ...box, right: v }, depth + 1), this.splitBox({ ...box, left: v }, depth + 1)],
      };
    }
    return {
      ...pixelBox(box),
      kind: "none",
      dir: "col",
      children: [this.splitBox({ ...box, bottom: h }, depth + 1), this.splitBox({ ...box, top: h }, depth + 1)],
    };
  }

  /** A panel with the box's label as its edge title, its text runs and its direct boxes as children. */
  boxToPanel(box: FoundBox): WireNode {
    const inner = this.nested.filter((b) => boxInside(b, box) && !sameCorners(b, box));
    const direct = inner.filter((b) => !inner.some((o) => o !== b && !sameCorners(o, b) && boxInside(b, o)));
    const node: WireNode = { ...pixelBox(box), kind: "panel" };
    if (box.label) {
      node.title = box.label;
      node.titleOn = "edge";
    }
    const a = box.left + 2;
    const c = box.right - 2;
    const L = Math.max(3, c - a + 1);
    const u = direct.reduce((w, b) => Math.max(w, b.right - b.left + 1), 0);
    const D = u === 0 ? L : Math.min(L, u);

    type Item = { row: number; box?: FoundBox; lines?: string[] };
    const items: Item[] = direct.map((b) => ({ row: b.top, box: b }));
    let run: Item | null = null;
    for (let r = box.top + 1; r < box.bottom; r++) {
      if (direct.some((b) => r >= b.top && r <= b.bottom)) {
        run = null;
        continue;
      }
      const text = innerText(this.grid, r, box.left + 1, box.right - 1);
      if (!text) {
        run = null;
        continue;
      }
      if (!run) items.push((run = { row: r, lines: [] }));
      run.lines!.push(text);
    }
    items.sort((x, y) => x.row - y.row);

    const limit = box.bottom * ASCII_CELL_H;
    let offset = 0;
    const children: WireNode[] = [];
    for (const item of items) {
      const p = item.row * ASCII_CELL_H + offset;
      if (item.lines) {
        children.push({ x: a * ASCII_CELL_W, y: p, w: L * ASCII_CELL_W, h: ASCII_CELL_H * item.lines.length, kind: "none", lines: item.lines });
        continue;
      }
      const b = item.box!;
      const lines = boxInnerLines(b, this.grid);
      const y = Math.min(b.label ? p + 10 : p, Math.max(p, limit - ASCII_CELL_H));
      const wanted = Math.max(ASCII_CELL_H, (b.label ? ASCII_CELL_H : 0) + ASCII_CELL_H * lines.length);
      const height = Math.max(ASCII_CELL_H, Math.min(wanted, limit - y));
      const child: WireNode = { x: a * ASCII_CELL_W, y, w: D * ASCII_CELL_W, h: height, kind: "panel" };
      if (lines.length > 0) child.lines = lines;
      if (b.label) {
        child.title = b.label;
        child.titleOn = "edge";
      }
      children.push(child);
      offset += Math.max(0, height - (b.bottom - b.top + 1) * ASCII_CELL_H);
    }
    if (children.length > 0) node.children = children;
    return node;
  }
}

/**
 * A layout of boxes rebuilt as a diagram, or null when there is nothing to rebuild or the
 * result would exceed the parser's limits (a fence that then showed as code).
 */
export function boxBlockToWireframe(text: string): WireframeSpec | null {
  const lines = blockLines(text).filter((line) => line.trim() !== "");
  if (lines.length < 2) return null;
  const grid = buildBoxGrid(lines);
  const boxes = findBoxes(grid);
  // Each box costs a comparison with every other; past the node limit no diagram results anyway.
  if (boxes.length > WIRE_MAX_NODES) return null;
  const area = (b: FoundBox) => (b.bottom - b.top) * (b.right - b.left);
  const largest =
    boxes.reduce<FoundBox | null>((best, b) => (best === null || area(b) > area(best) ? b : best), null) ??
    { top: 0, left: 0, bottom: lines.length - 1, right: Math.max(0, grid.width - 1) };
  const topLevel: FoundBox[] = [];
  const nested: FoundBox[] = [];
  for (const b of boxes) (boxes.some((o) => o !== b && boxInside(b, o)) ? nested : topLevel).push(b);

  const rebuild = new Rebuild(grid, nested);
  const root: WireNode =
    topLevel.length > 1
      ? { kind: "none", children: topLevel.map((b) => rebuild.splitBox(b, 0)) }
      : rebuild.splitBox(topLevel[0] ?? largest, 0);
  const columns = Math.max(largest.right, grid.width - 1, 0);
  const rows = Math.max(largest.bottom, lines.length - 1);
  const spec: WireframeSpec = {
    version: 1,
    w: (columns + 1) * ASCII_CELL_W + 2,
    h: (rows + 1) * ASCII_CELL_H + 2,
    pad: 0,
    root,
  };
  if (lines.some((line) => Array.from(line).some((ch) => DOUBLE_LINE.has(ch)))) spec.double = true;
  if (spec.w > WIRE_MAX_SIDE || spec.h > WIRE_MAX_SIDE || countWireNodes(root) > WIRE_MAX_NODES) return null;
  return spec;
}

