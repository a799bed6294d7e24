import type { WireframeSpec, WireKind, WireNode } from "./model";

/** Padding of the root when neither it nor the document sets one, in pixels. */
export const ROOT_PAD_PX = 12;
/** Gap between children when neither the node nor the document sets one, in pixels. */
export const DEFAULT_GAP_PX = 10;
/** Height of the band a node's title takes above its children, in pixels. */
export const TITLE_BAND_PX = 24;

/** A node placed on the canvas. */
export interface WireBox {
  node: WireNode;
  /** Canvas pixels. */
  x: number;
  y: number;
  w: number;
  h: number;
  /** The node's kind, "panel" when absent. */
  kind: WireKind;
  /** Nesting depth; the root is 0. */
  depth: number;
  /** Buttons and chips are drawn filled. */
  solid: boolean;
}

/**
 * Places every node of a diagram: the root on the whole canvas, children along their
 * parent's direction with fixed sizes first and "grow" children sharing the rest. A node
 * with all four coordinates is drawn there but still takes its share of the flow. The
 * list holds parents before their children, children in order.
 */
export function layoutWireframe(spec: WireframeSpec): WireBox[] {
  const boxes: WireBox[] = [];
  place(spec, spec.root, 0, 0, spec.w, spec.h, 0, boxes);
  return boxes;
}

function place(spec: WireframeSpec, node: WireNode, x: number, y: number, w: number, h: number, depth: number, out: WireBox[]): void {
  if (node.x !== undefined && node.y !== undefined && node.w !== undefined && node.h !== undefined) {
    ({ x, y, w, h } = node as Required<Pick<WireNode, "x" | "y" | "w" | "h">>);
  }
  const kind = node.kind ?? "panel";
  out.push({ node, x, y, w, h, kind, depth, solid: kind === "button" || kind === "chip" });
  const children = node.children ?? [];
  if (children.length === 0) return;

  const pad = node.pad ?? (depth === 0 ? (spec.pad ?? ROOT_PAD_PX) : 0);
  const gap = node.gap ?? spec.gap ?? DEFAULT_GAP_PX;
  const band = node.title ? TITLE_BAND_PX : 0;
  const ix = x + pad;
  const iy = y + pad + band;
  const iw = Math.max(0, w - 2 * pad);
  const ih = Math.max(0, h - 2 * pad - band);
  const column = node.dir === "col";
  const length = column ? ih : iw;

  let fixed = 0;
  let flexible = 0;
  for (const child of children) {
    if (typeof child.size === "number") fixed += child.size;
    else flexible++;
  }
  const share = flexible > 0 ? Math.max(0, length - fixed - gap * (children.length - 1)) / flexible : 0;
  let at = column ? iy : ix;
  for (const child of children) {
    const size = typeof child.size === "number" ? child.size : share;
    if (column) place(spec, child, ix, at, iw, size, depth + 1, out);
    else place(spec, child, at, iy, size, ih, depth + 1, out);
    at += size + gap;
  }
}
