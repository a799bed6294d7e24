import { layoutWireframe } from "./layout";
import { codePointWidth } from "./measure";
import type { WireframeSpec, WireNode } from "./model";

/** Pixels per column and per row of the box-drawing form. */
export const ASCII_CELL_W = 8;
export const ASCII_CELL_H = 18;

interface CellRect {
  c0: number;
  r0: number;
  c1: number;
  r1: number;
}

const LIGHT = { h: "─", v: "│", corners: ["┌", "┬", "┐", "├", "┼", "┤", "└", "┴", "┘"] };
const DOUBLE = { h: "═", v: "║", corners: ["╔", "╦", "╗", "╠", "╬", "╣", "╚", "╩", "╝"] };
const VERTICAL_STROKES = new Set(["│", "║"]);
/** Marks the second cell of a wide character. */
const WIDE_TAIL = "";

const H_BORDER = 1;
const V_BORDER = 2;

/**
 * The diagram as box-drawing text on a grid of 8 × 18 px cells: frames where the nodes'
 * borders lie, joints where they meet, titles and lines written inside.
 */
export function wireframeToAscii(spec: WireframeSpec): string {
  const cols = Math.max(8, Math.round(spec.w / ASCII_CELL_W) + 1);
  const rows = Math.max(3, Math.round(spec.h / ASCII_CELL_H) + 1);
  const grid = new Grid(cols, rows);
  const placed: [WireNode, CellRect][] = [];
  // A "grow" child weighs what the drawing gives it, so the text keeps its proportions.
  const laidOut = new Map(layoutWireframe(spec).map((box) => [box.node, box]));
  assign(spec.root, { c0: 0, r0: 0, c1: cols - 1, r1: rows - 1 }, grid, laidOut, placed);

  for (const [node, rect] of placed) if ((node.kind ?? "panel") !== "none") grid.markFrame(rect);
  grid.drawBorders(spec.double === true ? DOUBLE : LIGHT);
  for (const [node, rect] of placed) writeTexts(grid, node, rect);
  return grid.toText();
}

function assign(
  node: WireNode,
  rect: CellRect,
  grid: Grid,
  laidOut: Map<WireNode, { w: number; h: number }>,
  out: [WireNode, CellRect][],
): void {
  out.push([node, rect]);
  const children = node.children ?? [];
  if (children.length === 0) return;
  if (node.dir && children.length > 1) {
    const row = node.dir === "row";
    const weights = children.map((child) => {
      const own = row ? child.w : child.h;
      const size = own ?? (typeof child.size === "number" ? child.size : undefined);
      const box = laidOut.get(child);
      return Math.max(1, size ?? (box ? (row ? box.w : box.h) : 1));
    });
    const total = weights.reduce((a, b) => a + b, 0);
    const span = row ? rect.c1 - rect.c0 : rect.r1 - rect.r0;
    let running = 0;
    let previous = 0;
    children.forEach((child, i) => {
      running += weights[i]!;
      const rounded = Math.max(previous, Math.round((span * running) / total));
      const childRect = row
        ? { c0: rect.c0 + previous, r0: rect.r0, c1: rect.c0 + rounded, r1: rect.r1 }
        : { c0: rect.c0, r0: rect.r0 + previous, c1: rect.c1, r1: rect.r0 + rounded };
      previous = rounded;
      assign(child, childRect, grid, laidOut, out);
    });
    return;
  }
  for (const child of children) {
    const c0 = clamp(rect.c0 + Math.round(((child.x ?? 0) - (node.x ?? 0)) / ASCII_CELL_W), 0, rect.c1);
    const r0 = clamp(rect.r0 + Math.round(((child.y ?? 0) - (node.y ?? 0)) / ASCII_CELL_H), 0, rect.r1);
    const c1 = Math.min(c0 + Math.max(1, Math.round((child.w ?? 0) / ASCII_CELL_W)), grid.cols - 1);
    const r1 = Math.min(r0 + Math.max(1, Math.round((child.h ?? 0) / ASCII_CELL_H)), grid.rows - 1);
    assign(child, { c0, r0, c1, r1 }, grid, laidOut, out);
  }
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

class Grid {
  readonly cells: string[];
  readonly flags: Uint8Array;

  constructor(
    readonly cols: number,
    readonly rows: number,
  ) {
    this.cells = new Array<string>(cols * rows).fill(" ");
    this.flags = new Uint8Array(cols * rows);
  }

  private flag(r: number, c: number): number {
    return r < 0 || c < 0 || r >= this.rows || c >= this.cols ? 0 : this.flags[r * this.cols + c]!;
  }

  markFrame({ c0, r0, c1, r1 }: CellRect): void {
    for (let c = c0; c <= c1; c++) {
      this.flags[r0 * this.cols + c]! |= H_BORDER;
      this.flags[r1 * this.cols + c]! |= H_BORDER;
    }
    for (let r = r0; r <= r1; r++) {
      this.flags[r * this.cols + c0]! |= V_BORDER;
      this.flags[r * this.cols + c1]! |= V_BORDER;
    }
  }

  drawBorders(style: typeof LIGHT): void {
    const [down_right, down_lr, down_left, ud_right, all, ud_left, up_right, up_lr, up_left] = style.corners;
    this.horizontal = style.h;
    for (let r = 0; r < this.rows; r++) {
      for (let c = 0; c < this.cols; c++) {
        const f = this.flags[r * this.cols + c]!;
        if (f === 0) continue;
        let ch: string;
        if (f === (H_BORDER | V_BORDER)) {
          const up = (this.flag(r - 1, c) & V_BORDER) !== 0;
          const down = (this.flag(r + 1, c) & V_BORDER) !== 0;
          const left = (this.flag(r, c - 1) & H_BORDER) !== 0;
          const right = (this.flag(r, c + 1) & H_BORDER) !== 0;
          const key = (up ? 8 : 0) | (down ? 4 : 0) | (left ? 2 : 0) | (right ? 1 : 0);
          ch =
            { 0b0101: down_right, 0b0111: down_lr, 0b0110: down_left, 0b1101: ud_right, 0b1111: all, 0b1110: ud_left, 0b1001: up_right, 0b1011: up_lr, 0b1010: up_left }[
              key
            ] ?? all!;
        } else {
          ch = f === H_BORDER ? style.h : style.v;
        }
        this.cells[r * this.cols + c] = ch!;
      }
    }
  }

  /** The horizontal stroke of the drawn style: text may overwrite it. */
  horizontal = LIGHT.h;

  /** Writes `text` on row `r` from column `c`, stopping at column `limit` and at any frame but a horizontal stroke. */
  write(r: number, c: number, limit: number, text: string): void {
    if (r < 0 || r >= this.rows) return;
    let at = c;
    for (const ch of text) {
      const width = codePointWidth(ch.codePointAt(0)!);
      if (at + width - 1 >= limit || at + width - 1 >= this.cols) return;
      for (let k = at; k < at + width; k++) {
        const i = r * this.cols + k;
        const held = this.cells[i]!;
        if (VERTICAL_STROKES.has(held)) return;
        if (this.flags[i] !== 0 && held !== this.horizontal) return;
      }
      this.cells[r * this.cols + at] = ch;
      if (width === 2) this.cells[r * this.cols + at + 1] = WIDE_TAIL;
      at += width;
    }
  }

  toText(): string {
    const lines: string[] = [];
    for (let r = 0; r < this.rows; r++) lines.push(this.cells.slice(r * this.cols, (r + 1) * this.cols).join("").replace(/\s+$/, ""));
    while (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
    return lines.join("\n");
  }
}

function writeTexts(grid: Grid, node: WireNode, { c0, r0, c1, r1 }: CellRect): void {
  if (c1 - c0 < 4) return;
  const none = (node.kind ?? "panel") === "none";
  const edge = node.titleOn === "edge";
  if (node.title) grid.write(edge ? r0 : r0 + 1, c0 + 2, c1, node.title);
  let row = none ? r0 : node.title && !edge ? r0 + 2 : r0 + 1;
  const from = none ? c0 + 1 : c0 + 2;
  for (const line of node.lines ?? []) {
    if (row > r1 - 1) break;
    grid.write(row, from, c1, line);
    row++;
  }
}
