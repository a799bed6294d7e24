/**
 * The one place where the Word export meets the wireframe model. The writers need only
 * the structure of a diagram, so they are typed on this much of it.
 */

/** One box of a diagram, as far as the Word writers read it. */
export interface WireNode {
  /** Children side by side ("row", the default) or stacked ("col"). */
  dir?: "row" | "col";
  /** Width in pixels. */
  w?: number;
  h?: number;
  /** Length along the parent's direction; "grow" or absent shares the rest. */
  size?: number | "grow";
  title?: string;
  lines?: string[];
  /** "none" draws no frame; absent means "panel". */
  kind?: string;
  children?: WireNode[];
}

/** A whole diagram. */
export interface WireframeSpec {
  root: WireNode;
  /** Caption; not written to Word. */
  title?: string;
}

/** Info words of wireframe fences, compared without regard to case. */
export const WIRE_FENCE_LANGS: readonly string[] = ["wire", "wireframe", "wiredsl"];

/**
 * The diagram of a wireframe fence's content, or null when it does not parse (the fence
 * is then exported as code). No parser is linked in yet, so every fence stays code.
 */
export function parseWireDiagram(_content: string): WireframeSpec | null {
  return null;
}
