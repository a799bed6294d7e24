// Box-drawing text read row by row: the character classes, the cells of one row, the
// classification of a block as a table or a layout, and the table conversion.
import { codePointWidth } from "./measure";

/** Vertical strokes: each ends a cell of a row. */
export const VERTICAL_STROKES = new Set(["│", "┃", "║"]);
/** Characters a border-only cell may hold besides white space. */
export const BORDER_CHARS = new Set([..."─━═-=┌┬┐└┴┘├┼┤╔╦╗╚╩╝╠╬╣"]);
/** Characters that continue a vertical line through a joint. */
export const VERTICALISH = new Set([..."│┃║┼├┤┬┴╠╣╦╩╬"]);
/** Characters that continue a horizontal line through a joint. */
export const HORIZONTALISH = new Set([..."─━═┼├┤┬┴╠╣╦╩╬"]);
/** Characters of double-line frames. */
export const DOUBLE_LINE = new Set([..."╔╗╚╝║═╠╣╦╩╬"]);

// The same classes as patterns: a block is tested line by line, many times over.
const BORDER_ONLY = /^[\s─━═\-=┌┬┐└┴┘├┼┤╔╦╗╚╩╝╠╬╣]*$/;
const NESTED_CORNER = /[┌┐└┘├┤┬┴┼╔╗╚╝╠╣]/;
const DOUBLE_LINE_CHAR = /[╔╗╚╝║═╠╣╦╩╬]/;
const SEPARATOR_ROW = /^[-─━═├┤┬┴┼╔╗╚╝╠╣╦╩╬ ]+$/;
const SEPARATOR_JOINT = /[├┼╠╬]/;

/** Whether a cell's text is border only: white space, strokes and joints (the empty text included). */
export function isBorderOnly(text: string): boolean {
  return BORDER_ONLY.test(text);
}

/** One row's cells, trimmed, and the display column of each vertical stroke. */
export interface BoxRow {
  cells: string[];
  columns: number[];
}

/**
 * The cells of a row: the text between vertical strokes, the text before the first
 * stroke and after the last only when not blank.
 */
export function splitBoxRow(line: string): BoxRow {
  const cells: string[] = [];
  const columns: number[] = [];
  let column = 0;
  let start = 0;
  for (let i = 0; i < line.length; i++) {
    const code = line.charCodeAt(i);
    // │ ┃ ║
    if (code === 0x2502 || code === 0x2503 || code === 0x2551) {
      const cell = line.slice(start, i).trim();
      if (columns.length > 0 || cell !== "") cells.push(cell);
      columns.push(column);
      start = i + 1;
      column++;
    } else if (code < 0x1100) {
      column++;
    } else {
      const cp = line.codePointAt(i)!;
      if (cp > 0xffff) i++;
      column += codePointWidth(cp);
    }
  }
  const rest = line.slice(start).trim();
  if (rest !== "") cells.push(rest);
  return { cells, columns };
}

/** What a block is, with the reason as users and AI clients read it. */
export interface BoxClassification {
  kind: "table" | "wireframe" | "unknown";
  reason: string;
}

/** The text's lines, with CR LF and lone CR read as LF. */
export function blockLines(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}

/** A line without its first and last character (code points, not halves of a pair). */
function innerOf(text: string): string {
  if (text.length === 0) return "";
  const first = text.codePointAt(0)! > 0xffff ? 2 : 1;
  const last = text.length >= 2 && /[\udc00-\udfff]/.test(text[text.length - 1]!) ? 2 : 1;
  return text.slice(first, Math.max(first, text.length - last));
}

/**
 * Tells tabular data from a layout of boxes: rows of equal cells whose strokes line up
 * and a header separator make a table; anything irregular is a layout.
 */
export function classifyBoxBlock(text: string): BoxClassification {
  const lines = blockLines(text).filter((line) => line.trim() !== "");
  const rows = lines.map(splitBoxRow);
  const strokeRows = rows.filter((row) => row.columns.length >= 2);
  if (strokeRows.length === 0) return { kind: "unknown", reason: "no box-drawing rows" };
  const contentRows = strokeRows.filter((row) => !row.cells.every(isBorderOnly));
  if (contentRows.length === 0) return { kind: "unknown", reason: "only borders, no content" };
  if (contentRows.length < 2 && lines.some((line) => line.includes("┌"))) {
    return { kind: "wireframe", reason: "single-row box with corners" };
  }

  const counts: number[] = [];
  for (const row of contentRows) if (!counts.includes(row.cells.length)) counts.push(row.cells.length);
  if (counts.length > 1) return { kind: "wireframe", reason: `varying cell count (${counts.join("/")})` };

  const strokes = Math.max(...contentRows.map((row) => row.columns.length));
  let drifting = 0;
  for (let k = 0; k < strokes; k++) {
    let lo = Infinity;
    let hi = -Infinity;
    let seen = 0;
    for (const row of contentRows) {
      const column = row.columns[k];
      if (column === undefined) continue;
      seen++;
      lo = Math.min(lo, column);
      hi = Math.max(hi, column);
    }
    if (seen >= 2 && hi - lo > 1) drifting++;
  }
  if (drifting > 0) return { kind: "wireframe", reason: `vertical lines drift (${drifting} columns)` };

  let nested = 0;
  lines.forEach((line, i) => {
    if (!isBorderOnly(rows[i]!.cells.join("")) && NESTED_CORNER.test(innerOf(line.trim()))) nested++;
  });
  if (nested >= 2) return { kind: "wireframe", reason: `nested corners (${nested} lines)` };

  if (lines.some((line) => DOUBLE_LINE_CHAR.test(line))) return { kind: "wireframe", reason: "double-line frame" };

  const separator = lines.some((line) => {
    const trimmed = line.trim();
    return SEPARATOR_ROW.test(trimmed) && SEPARATOR_JOINT.test(trimmed);
  });
  if (separator) {
    return { kind: "table", reason: `${contentRows[0]!.cells.length} columns × ${contentRows.length} rows` };
  }
  return { kind: "wireframe", reason: "no header separator row" };
}

/** A table cell's text made safe for a Markdown table row: pipes escaped, line breaks as `<br>`. */
export function escapeTableCell(text: string): string {
  return text.replace(/\|/g, "\\|").replace(/\r\n|\r|\n/g, "<br>");
}

/**
 * A box-drawn table as a Markdown table: one row per content row, a row whose first cell
 * is empty continuing the one before (the parts joined by `<br>`). Null with fewer than
 * two rows.
 */
export function boxBlockToTable(text: string): string | null {
  const rows: string[][] = [];
  for (const line of blockLines(text)) {
    const { cells, columns } = splitBoxRow(line);
    if (columns.length < 2 || cells.every(isBorderOnly)) continue;
    const previous = rows[rows.length - 1];
    if (cells[0] === "" && previous && previous.some((cell) => cell !== "")) {
      for (let i = 1; i < cells.length; i++) {
        const part = cells[i]!;
        if (part === "") continue;
        const held = previous[i] ?? "";
        previous[i] = held === "" ? part : `${held}<br>${part}`;
      }
    } else {
      rows.push([...cells]);
    }
  }
  if (rows.length < 2) return null;
  const n = Math.max(...rows.map((row) => row.length));
  const line = (row: string[]) =>
    "| " + Array.from({ length: n }, (_, i) => escapeTableCell(row[i] ?? "")).join(" | ") + " |";
  return [line(rows[0]!), "|" + new Array<string>(n).fill(" --- ").join("|") + "|", ...rows.slice(1).map(line)].join("\n");
}
