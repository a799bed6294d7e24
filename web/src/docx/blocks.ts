import type { Token } from "markdown-it";
import { collectRuns, type Run } from "./runs";
import { isWireFence, parseWireDiagram, type WireframeSpec } from "./wire-seam";

/** Where a paragraph stands in a list. */
export interface ListInfo {
  ordered: boolean;
  /** Nesting level, 0 to 2 (deeper lists share level 2). */
  level: number;
  /** The item's first paragraph, the one that shows the number or bullet. */
  first: boolean;
  /**
   * The numbering instance (`w:numId`): 1 for bullets, 2 for the first ordered list when
   * it starts at 1, and one of its own for every other top-level ordered list. Absent
   * means 1 or 2 by `ordered`.
   */
  numId?: number;
  /** The number an ordered list with a numbering instance of its own starts at. */
  start?: number;
}

/** Alignment of a table column. */
export type CellAlign = "left" | "center" | "right";

export interface TableCell {
  runs: Run[];
  align: CellAlign | null;
}

export type DocxBlock =
  | { kind: "heading"; level: number; runs: Run[] }
  | { kind: "paragraph"; runs: Run[]; list: ListInfo | null; quote: boolean }
  | { kind: "code"; text: string }
  | { kind: "math"; latex: string }
  | { kind: "hr" }
  | { kind: "table"; head: TableCell[]; rows: TableCell[][] }
  | { kind: "wire"; spec: WireframeSpec };

export interface CollectedBlocks {
  blocks: DocxBlock[];
  /** One per image, in document order. */
  warnings: string[];
}

/** numIds 1 (bullets) and 2 (the first ordered list) are fixed; others count up from here. */
const FIRST_OWN_NUM_ID = 3;

// markdown-it writes "text-align:left"; other writers put a blank after the colon.
const ALIGN_STYLE = /text-align:\s*(left|center|right)/;

function withoutLastLf(text: string): string {
  return text.endsWith("\n") ? text.slice(0, -1) : text;
}

function headingLevel(tag: string): number {
  const n = Number.parseInt(tag.slice(1), 10);
  return tag.startsWith("h") && Number.isFinite(n) ? n : 1;
}

function cellAlign(token: Token): CellAlign | null {
  const match = ALIGN_STYLE.exec(String(token.attrGet("style") ?? ""));
  return match ? (match[1] as CellAlign) : null;
}

function listStart(token: Token): number {
  const n = Number(token.attrGet("start") ?? 1);
  return Number.isSafeInteger(n) && n >= 0 ? n : 1;
}

interface OpenList {
  ordered: boolean;
  numId: number;
  start?: number;
}

interface OpenTable {
  head: TableCell[] | null;
  rows: TableCell[][];
  inHead: boolean;
  row: TableCell[] | null;
  cell: (TableCell & { header: boolean }) | null;
}

/**
 * The blocks of a Markdown token stream: headings, paragraphs with their list and quote
 * context, code, math, rules, tables and wireframe diagrams. Raw HTML and other tokens add
 * nothing.
 */
export function collectDocxBlocks(tokens: readonly Token[], breaks: boolean): CollectedBlocks {
  const blocks: DocxBlock[] = [];
  const warnings: string[] = [];
  let heading: number | null = null;
  let inParagraph = false;
  const lists: OpenList[] = [];
  const items: { emitted: boolean }[] = [];
  let quoteDepth = 0;
  let table: OpenTable | null = null;
  let orderedSeen = false;
  let nextNumId = FIRST_OWN_NUM_ID;

  const openOrdered = (token: Token): OpenList => {
    // A nested list numbers at its own level of the enclosing ordered list.
    for (let i = lists.length - 1; i >= 0; i--) if (lists[i].ordered) return { ordered: true, numId: lists[i].numId };
    const start = listStart(token);
    const first = !orderedSeen;
    orderedSeen = true;
    // Word runs one numbering instance on across lists and ignores the start number, so
    // every list but a first one starting at 1 gets an instance of its own.
    if (first && start === 1) return { ordered: true, numId: 2 };
    return { ordered: true, numId: nextNumId++, start };
  };

  for (const token of tokens) {
    switch (token.type) {
      case "heading_open":
        heading = headingLevel(token.tag);
        break;
      case "heading_close":
        heading = null;
        break;
      case "paragraph_open":
        inParagraph = true;
        break;
      case "paragraph_close":
        inParagraph = false;
        break;
      case "bullet_list_open":
        lists.push({ ordered: false, numId: 1 });
        break;
      case "ordered_list_open":
        lists.push(openOrdered(token));
        break;
      case "bullet_list_close":
      case "ordered_list_close":
        lists.pop();
        break;
      case "list_item_open":
        items.push({ emitted: false });
        break;
      case "list_item_close":
        items.pop();
        break;
      case "blockquote_open":
        quoteDepth++;
        break;
      case "blockquote_close":
        quoteDepth = Math.max(0, quoteDepth - 1);
        break;
      case "inline": {
        const { runs, warnings: found } = collectRuns(token.children, breaks);
        warnings.push(...found);
        if (table?.cell) table.cell.runs = runs;
        else if (heading !== null) blocks.push({ kind: "heading", level: heading, runs });
        else if (inParagraph) blocks.push({ kind: "paragraph", runs, list: listInfo(lists, items), quote: quoteDepth > 0 });
        break;
      }
      case "fence": {
        const word = token.info.trim().split(/\s+/, 1)[0];
        const spec = isWireFence(word) ? parseWireDiagram(token.content) : null;
        blocks.push(spec ? { kind: "wire", spec } : { kind: "code", text: withoutLastLf(token.content) });
        break;
      }
      case "code_block":
        blocks.push({ kind: "code", text: withoutLastLf(token.content) });
        break;
      case "math_block":
        blocks.push({ kind: "math", latex: token.content.trim() });
        break;
      case "hr":
        blocks.push({ kind: "hr" });
        break;
      case "table_open":
        table = { head: null, rows: [], inHead: false, row: null, cell: null };
        break;
      case "thead_open":
        if (table) table.inHead = true;
        break;
      case "thead_close":
      case "tbody_open":
        if (table) table.inHead = false;
        break;
      case "tr_open":
        if (table) table.row = [];
        break;
      case "tr_close":
        if (table?.row) {
          if (table.inHead && table.head === null) table.head = table.row;
          else table.rows.push(table.row);
          table.row = null;
        }
        break;
      case "th_open":
      case "td_open":
        if (table) table.cell = { runs: [], align: cellAlign(token), header: token.type === "th_open" };
        break;
      case "th_close":
      case "td_close":
        if (table?.cell) {
          const { header, ...cell } = table.cell;
          if (header) cell.runs = cell.runs.map((run) => ({ text: run.text, style: { ...run.style, bold: true } }));
          table.row?.push(cell);
          table.cell = null;
        }
        break;
      case "table_close":
        if (table) {
          const head = table.head ?? table.rows.shift() ?? [];
          blocks.push({ kind: "table", head, rows: table.rows });
          table = null;
        }
        break;
    }
  }
  return { blocks, warnings };
}

function listInfo(lists: readonly OpenList[], items: { emitted: boolean }[]): ListInfo | null {
  if (lists.length === 0) return null;
  const list = lists[lists.length - 1];
  const item = items[items.length - 1];
  const first = !item || !item.emitted;
  if (item) item.emitted = true;
  const info: ListInfo = { ordered: list.ordered, level: Math.min(lists.length - 1, 2), first, numId: list.numId };
  if (list.start !== undefined) info.start = list.start;
  return info;
}
