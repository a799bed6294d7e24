import { paragraphXml, Relationships, SPACER_PARAGRAPH, tableGridXml, tablePropertiesXml, USABLE_WIDTH } from "./paragraph";
import type { WireframeSpec, WireNode } from "./wire-seam";
import type { XmlOut } from "./xml-out";

/** Narrowest column of a diagram's row (twips). */
export const WIRE_MIN_COLUMN = 600;
/** Tables nest for a node's own direction only below this depth. */
export const WIRE_MAX_DEPTH = 6;

const EMPTY_PARAGRAPH = "<w:p/>";
// Diagram texts carry no links; the writers still want a list to put them in.
const NO_LINKS = new Relationships();

function numericSize(node: WireNode): number | null {
  return typeof node.size === "number" ? node.size : null;
}

/** A node's share of its row: its width, else its numeric size, else 1; never below 1. */
export function wireWeight(node: WireNode): number {
  const weight = typeof node.w === "number" ? node.w : (numericSize(node) ?? 1);
  return Math.max(1, weight);
}

/**
 * Column widths (twips) of a row of nodes across `total`. Nodes without a width or a
 * numeric size share it equally; otherwise each column follows its weight, at least 600,
 * and the widths are scaled once more to come back to `total`.
 */
export function wireColumnWidths(nodes: readonly WireNode[], total: number = USABLE_WIDTH): number[] {
  if (nodes.some((node) => typeof node.w !== "number" && numericSize(node) === null)) {
    return nodes.map(() => Math.round(total / nodes.length));
  }
  const weights = nodes.map(wireWeight);
  const weightSum = weights.reduce((a, b) => a + b, 0);
  const widths = weights.map((w) => Math.max(WIRE_MIN_COLUMN, Math.round((total * w) / weightSum)));
  const widthSum = widths.reduce((a, b) => a + b, 0);
  return widths.map((w) => Math.max(WIRE_MIN_COLUMN, Math.round((w * total) / widthSum)));
}

function textParagraph(text: string, bold = false): string {
  const style = bold ? { bold: true as const, link: null } : { link: null };
  return paragraphXml([{ text, style }], { styleId: "TableText", tight: true }, NO_LINKS);
}

const hasLines = (node: WireNode) => (node.lines?.length ?? 0) > 0;
const hasChildren = (node: WireNode) => (node.children?.length ?? 0) > 0;

/**
 * What a diagram cell holds: a nested table in the node's own direction, or its title,
 * lines and framed children. A cell always ends with a paragraph, as Word requires.
 */
export function wireCellXml(node: WireNode, depth: number): string {
  const children = node.children ?? [];
  if (node.dir && children.length > 0 && depth < WIRE_MAX_DEPTH) {
    return wireTableXml(children, node.dir, depth + 1) + EMPTY_PARAGRAPH;
  }
  // A frame around one box of plain text adds nothing: write the box itself.
  if (children.length === 1 && !hasLines(children[0])) return wireCellXml(children[0], depth);
  let xml = "";
  let endsWithTable = false;
  const add = (piece: string, table: boolean) => {
    xml += piece;
    endsWithTable = table;
  };
  if (node.title) add(textParagraph(node.title, true), false);
  for (const line of node.lines ?? []) add(textParagraph(line), false);
  for (const child of children) {
    if (child.kind === "none") {
      for (const line of child.lines ?? []) add(textParagraph(line), false);
    } else if (hasLines(child) || hasChildren(child)) {
      add(wireTableXml([child], "row", depth + 1), true);
    }
  }
  if (xml === "" || endsWithTable) xml += EMPTY_PARAGRAPH;
  return xml;
}

/** A fixed-layout table of nodes: one row of cells for "row", else one row per node. */
export function wireTableXml(nodes: readonly WireNode[], dir: string, depth: number): string {
  const row = dir === "row";
  const widths = row ? wireColumnWidths(nodes, USABLE_WIDTH) : [USABLE_WIDTH];
  const cell = (node: WireNode, width: number) =>
    `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/></w:tcPr>${wireCellXml(node, depth)}</w:tc>`;
  let xml = `<w:tbl>${tablePropertiesXml(true)}${tableGridXml(widths)}`;
  if (row) xml += `<w:tr>${nodes.map((node, i) => cell(node, widths[i])).join("")}</w:tr>`;
  else for (const node of nodes) xml += `<w:tr>${cell(node, USABLE_WIDTH)}</w:tr>`;
  return xml + "</w:tbl>";
}

/** A diagram as nested tables and the spacer paragraph; its caption is not written. */
export function wireframeXml(spec: Pick<WireframeSpec, "root">): string {
  const root = spec.root;
  const table = root.dir && hasChildren(root) ? wireTableXml(root.children!, root.dir, 1) : wireTableXml([root], "row", 1);
  return table + SPACER_PARAGRAPH;
}

export function writeWireframe(out: XmlOut, spec: Pick<WireframeSpec, "root">): void {
  out.push(wireframeXml(spec));
}
