// Markdown pipe tables as text: splitting, measuring and rebuilding their lines.
//
// A "|" directly after a backslash is part of its cell, as the preview's renderer
// (markdown-it) reads it: the box-drawing conversion writes "\|" for a pipe in a
// cell, and splitting there would shift every column after it.

/** The narrowest a formatted column gets, in UTF-16 code units. */
export const MIN_COLUMN_WIDTH = 3;

const DELIMITER_CELL = /^:?-+:?$/;

/** Whether the line, without its leading white space, begins with "|". */
export function isTableLine(line: string): boolean {
  return line.trimStart().startsWith("|");
}

/** Offsets of the pipes of `line` that separate cells (those not escaped with a backslash). */
export function pipePositions(line: string): number[] {
  const positions: number[] = [];
  for (let i = 0; i < line.length; i++) {
    if (line.charCodeAt(i) === 0x7c && (i === 0 || line.charCodeAt(i - 1) !== 0x5c)) positions.push(i);
  }
  return positions;
}

/**
 * The trimmed cells of a table line: surrounding white space, one leading and one
 * trailing "|" removed, then split at every unescaped "|".
 */
export function splitTableRow(line: string): string[] {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|") && !text.endsWith("\\|")) text = text.slice(0, -1);
  const cells: string[] = [];
  let start = 0;
  for (const pipe of pipePositions(text)) {
    cells.push(text.slice(start, pipe).trim());
    start = pipe + 1;
  }
  cells.push(text.slice(start).trim());
  return cells;
}

/** Whether every cell of the line is an optional ":", one or more "-" and an optional ":". */
export function isDelimiterRow(line: string): boolean {
  const cells = splitTableRow(line);
  return cells.length > 0 && cells.every((cell) => DELIMITER_CELL.test(cell));
}

/** The largest number of cells of any of the lines. */
export function tableColumnCount(lines: readonly string[]): number {
  return lines.reduce((most, line) => Math.max(most, splitTableRow(line).length), 0);
}

/** "| " + the cells joined with " | " + " |". */
export function joinTableRow(cells: readonly string[]): string {
  return `| ${cells.join(" | ")} |`;
}

/**
 * One width per column: at least `MIN_COLUMN_WIDTH`, raised to the longest trimmed
 * cell of that column in every line but the second (the delimiter row).
 */
export function columnWidths(lines: readonly string[]): number[] {
  const widths = new Array<number>(tableColumnCount(lines)).fill(MIN_COLUMN_WIDTH);
  lines.forEach((line, index) => {
    if (index === 1) return;
    splitTableRow(line).forEach((cell, column) => {
      widths[column] = Math.max(widths[column], cell.length);
    });
  });
  return widths;
}

/**
 * A delimiter cell `width` wide that keeps the cell's alignment colons (":---",
 * "---:", ":---:"): an edit must not change how the table renders.
 */
export function delimiterCell(cell: string | undefined, width: number): string {
  const aligned = cell !== undefined && DELIMITER_CELL.test(cell);
  const left = aligned && cell.startsWith(":");
  const right = aligned && cell.endsWith(":");
  const dashes = Math.max(1, width - (left ? 1 : 0) - (right ? 1 : 0));
  return (left ? ":" : "") + "-".repeat(dashes) + (right ? ":" : "");
}

/**
 * Every line rebuilt with `joinTableRow` to the given widths: the second line as the
 * delimiter row (dashes, alignment colons kept), every other line as its cells padded
 * with spaces on the right, missing cells as empty ones.
 */
export function formatTableRows(lines: readonly string[], widths: readonly number[]): string[] {
  return lines.map((line, index) => {
    const cells = splitTableRow(line);
    if (index === 1) return joinTableRow(widths.map((width, column) => delimiterCell(cells[column], width)));
    return joinTableRow(widths.map((width, column) => (cells[column] ?? "").padEnd(width, " ")));
  });
}

/** The column of an offset in a line: the pipes before it, less one, and at least 0. */
export function columnAtOffset(line: string, offset: number): number {
  const end = Math.max(0, offset);
  const before = pipePositions(line).filter((p) => p < end).length;
  return Math.max(0, before - 1);
}

/**
 * The cell of `column` in a line, between its two pipes with the spaces included:
 * [start, end] with start after the column's pipe (2 when the line has fewer pipes)
 * and end at the next pipe (the line's end when there is none), never before start.
 */
export function cellRange(line: string, column: number): [number, number] {
  const pipes = pipePositions(line);
  const start = column < pipes.length ? pipes[column] + 1 : 2;
  const end = column + 1 < pipes.length ? pipes[column + 1] : line.length;
  return [start, Math.max(start, end)];
}
