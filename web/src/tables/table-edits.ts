import {
  columnWidths,
  formatTableRows,
  isDelimiterRow,
  isTableLine,
  joinTableRow,
  MIN_COLUMN_WIDTH,
  splitTableRow,
  tableColumnCount,
} from "./table-text";

/**
 * Where a table is and which of its cells was clicked: the 0-based first and last
 * line of the table in the document, the row counted from the table's first line
 * (0 the header, 1 the delimiter row, 2 and up the body) and the 0-based column.
 */
export interface TablePosition {
  start: number;
  end: number;
  row: number;
  column: number;
}

/** The answer of a table operation: the table's new lines and the cell selected afterwards. */
export interface TableEdit {
  rows: string[];
  /** Counted as `TablePosition.row`. */
  caretRow: number;
  caretColumn: number;
}

/** The first body row of a table. */
const FIRST_BODY_ROW = 2;

/**
 * The table around 0-based line `index`: the run of adjacent table lines, when it has
 * at least two lines and its second is a delimiter row. Null otherwise, and for an
 * index outside the document.
 */
export function findTableAt(lines: readonly string[], index: number): TablePosition | null {
  if (!Number.isInteger(index) || index < 0 || index >= lines.length || !isTableLine(lines[index])) return null;
  let start = index;
  while (start > 0 && isTableLine(lines[start - 1])) start--;
  let end = index;
  while (end + 1 < lines.length && isTableLine(lines[end + 1])) end++;
  if (end - start < 1 || !isDelimiterRow(lines[start + 1])) return null;
  return { start, end, row: index - start, column: 0 };
}

/** The text a new table is inserted as, and where its first header cell lies in it. */
export interface TableTemplate {
  text: string;
  /** Offsets of the first header cell's three spaces in `text`. */
  firstCell: [number, number];
}

/**
 * A new table of `rows` lines counting the header (so rows - 1 body rows) and
 * `columns` columns of empty cells, between two empty lines.
 */
export function tableTemplate(rows: number, columns: number): TableTemplate {
  const empty = joinTableRow(new Array<string>(columns).fill(" ".repeat(MIN_COLUMN_WIDTH)));
  const delimiter = joinTableRow(new Array<string>(columns).fill("-".repeat(MIN_COLUMN_WIDTH)));
  const body = new Array<string>(Math.max(0, rows - 1)).fill(empty);
  return { text: ["", empty, delimiter, ...body, ""].join("\n"), firstCell: [3, 6] };
}

/** Every line's cells, padded with empty cells to `columns`, so an index means the same column in each. */
function paddedCells(lines: readonly string[], columns: number): string[][] {
  return lines.map((line) => {
    const cells = splitTableRow(line);
    while (cells.length < columns) cells.push("");
    return cells;
  });
}

/**
 * A new empty row above or below the clicked one, never above the delimiter row:
 * "above" on the header or the delimiter row, and "below" on the header, insert the
 * first body row. The caret goes to the new row's first cell.
 */
export function insertTableRow(lines: readonly string[], position: TablePosition, side: "above" | "below"): TableEdit {
  const widths = columnWidths(lines);
  const row = joinTableRow(widths.map((width) => " ".repeat(width)));
  const wanted = side === "above" ? position.row : position.row + 1;
  const index = Math.min(Math.max(FIRST_BODY_ROW, wanted), lines.length);
  const next = [...lines.slice(0, index), row, ...lines.slice(index)];
  return { rows: formatTableRows(next, widths), caretRow: index, caretColumn: 0 };
}

/**
 * Removes the clicked body row; null on the header and the delimiter row. The caret
 * stays in the same column, on the row that took the removed one's place (the last
 * body row when it was the last), or in the header when no body row is left.
 */
export function deleteTableRow(lines: readonly string[], position: TablePosition): TableEdit | null {
  if (position.row < FIRST_BODY_ROW || position.row >= lines.length) return null;
  const next = lines.filter((_, i) => i !== position.row);
  const caretRow = next.length > FIRST_BODY_ROW ? Math.max(FIRST_BODY_ROW, Math.min(position.row, next.length - 1)) : 0;
  return { rows: formatTableRows(next, columnWidths(next)), caretRow, caretColumn: position.column };
}

/**
 * A new empty column left or right of the clicked one, as wide as the clicked column
 * before formatting, so the format makes it the minimum width. The caret goes to the
 * new column in the clicked row.
 */
export function insertTableColumn(lines: readonly string[], position: TablePosition, side: "left" | "right"): TableEdit {
  const columns = tableColumnCount(lines);
  const widths = columnWidths(lines);
  const index = Math.min(side === "left" ? position.column : position.column + 1, columns);
  const width = widths[Math.min(position.column, columns - 1)] ?? MIN_COLUMN_WIDTH;
  const next = paddedCells(lines, columns).map((cells, i) => {
    cells.splice(index, 0, (i === 1 ? "-" : " ").repeat(width));
    return joinTableRow(cells);
  });
  return { rows: formatTableRows(next, columnWidths(next)), caretRow: position.row, caretColumn: index };
}

/** Removes the clicked column from every line; null when the table has one column or none. */
export function deleteTableColumn(lines: readonly string[], position: TablePosition): TableEdit | null {
  const columns = tableColumnCount(lines);
  if (columns <= 1) return null;
  const column = Math.min(position.column, columns - 1);
  const next = paddedCells(lines, columns).map((cells) => joinTableRow(cells.filter((_, i) => i !== column)));
  return { rows: formatTableRows(next, columnWidths(next)), caretRow: position.row, caretColumn: Math.max(0, column - 1) };
}

/**
 * Formats the table to its natural widths; given the editor's visible columns, a
 * narrower table is widened to fill them exactly, one character at a time to each
 * column in turn from the first. The caret goes to the first header cell.
 */
export function alignTable(lines: readonly string[], visibleColumns = 0): TableEdit {
  const widths = columnWidths(lines);
  const count = widths.length;
  if (visibleColumns > 0 && count > 0) {
    // The length of a formatted line: "| " + cells joined by " | " + " |".
    let extra = visibleColumns - (widths.reduce((sum, w) => sum + w, 0) + 3 * count + 1);
    for (let k = 0; extra > 0; k++, extra--) widths[k % count]++;
  }
  return { rows: formatTableRows(lines, widths), caretRow: 0, caretColumn: 0 };
}
