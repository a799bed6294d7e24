import { describe, expect, test } from "vitest";
import {
  alignTable,
  cellRange,
  columnAtOffset,
  deleteTableColumn,
  deleteTableRow,
  findTableAt,
  formatTableRows,
  insertTableColumn,
  insertTableRow,
  isDelimiterRow,
  splitTableRow,
  tableTemplate,
  columnWidths,
  type TableEdit,
  type TablePosition,
} from "../../../web/src/tables";

// Cursor markup for tables (the pipe is taken): "@" marks where the context menu was
// asked for, and "<" ">" the cell selected after an edit.

/** The table's lines and the position a right click at "@" gives. */
function clicked(markup: string): { lines: string[]; position: TablePosition } {
  const marked = markup.split("\n");
  const row = marked.findIndex((line) => line.includes("@"));
  const lines = marked.map((line) => line.replace("@", ""));
  const found = findTableAt(lines, row);
  if (!found) throw new Error(`no table at row ${row}`);
  return { lines, position: { ...found, column: columnAtOffset(lines[row], marked[row].indexOf("@")) } };
}

/** The edit's rows with its caret cell marked. */
function shown(edit: TableEdit | null): string | null {
  if (!edit) return null;
  return edit.rows
    .map((line, i) => {
      if (i !== edit.caretRow) return line;
      const [from, to] = cellRange(line, edit.caretColumn);
      return `${line.slice(0, from)}<${line.slice(from, to)}>${line.slice(to)}`;
    })
    .join("\n");
}

type Operation = (lines: string[], position: TablePosition) => TableEdit | null;

const TABLE = "| Name | Qty |\n|:-----|----:|\n| ab | 1 |\n| cde | 22 |";

describe("table operations", () => {
  test.for<{ name: string; markup: string; run: Operation; expected: string | null }>([
    {
      name: "row above a body row keeps the alignment colons",
      markup: "| Name | Qty |\n|:-----|----:|\n| ab | 1 |\n| c@de | 22 |",
      run: (l, p) => insertTableRow(l, p, "above"),
      expected: "| Name | Qty |\n| :--- | --: |\n| ab   | 1   |\n|<      >|     |\n| cde  | 22  |",
    },
    {
      name: "row below the last body row",
      markup: "| a | b |\n|---|---|\n| 1 | 2@ |",
      run: (l, p) => insertTableRow(l, p, "below"),
      expected: "| a   | b   |\n| --- | --- |\n| 1   | 2   |\n|<     >|     |",
    },
    {
      name: "row above the header becomes the first body row",
      markup: "| a@ | b |\n|---|---|\n| 1 | 2 |",
      run: (l, p) => insertTableRow(l, p, "above"),
      expected: "| a   | b   |\n| --- | --- |\n|<     >|     |\n| 1   | 2   |",
    },
    {
      name: "row above the delimiter row becomes the first body row",
      markup: "| a | b |\n|--@-|---|\n| 1 | 2 |",
      run: (l, p) => insertTableRow(l, p, "above"),
      expected: "| a   | b   |\n| --- | --- |\n|<     >|     |\n| 1   | 2   |",
    },
    {
      name: "row below the header becomes the first body row",
      markup: "| a@ | b |\n|---|---|\n| 1 | 2 |",
      run: (l, p) => insertTableRow(l, p, "below"),
      expected: "| a   | b   |\n| --- | --- |\n|<     >|     |\n| 1   | 2   |",
    },
    {
      name: "deleting a body row keeps the caret's column on the row that moved up",
      markup: "| a | b |\n|---|---|\n| 1 | 2@ |\n| 3 | 4 |",
      run: deleteTableRow,
      expected: "| a   | b   |\n| --- | --- |\n| 3   |< 4   >|",
    },
    {
      name: "deleting the last body row puts the caret on the row above",
      markup: "| a | b |\n|---|---|\n| 1 | 2 |\n| 3@ | 4 |",
      run: deleteTableRow,
      expected: "| a   | b   |\n| --- | --- |\n|< 1   >| 2   |",
    },
    {
      name: "deleting the only body row puts the caret in the header",
      markup: "| a | b |\n|---|---|\n| 1 | 2@ |",
      run: deleteTableRow,
      expected: "| a   |< b   >|\n| --- | --- |",
    },
    { name: "the header row is not deleted", markup: "| a@ | b |\n|---|---|\n| 1 | 2 |", run: deleteTableRow, expected: null },
    { name: "the delimiter row is not deleted", markup: "| a | b |\n|-@--|---|\n| 1 | 2 |", run: deleteTableRow, expected: null },
    {
      name: "column right of the last column is appended 3 wide",
      markup: "| Name | Qty@ |\n|:-----|----:|\n| ab | 1 |",
      run: (l, p) => insertTableColumn(l, p, "right"),
      expected: "| Name | Qty |<     >|\n| :--- | --: | --- |\n| ab   | 1   |     |",
    },
    {
      name: "column left of column 0 shifts every column",
      markup: "| a | b |\n|---|:-:|\n| 1@ | 2 |",
      run: (l, p) => insertTableColumn(l, p, "left"),
      expected: "|     | a   | b   |\n| --- | --- | :-: |\n|<     >| 1   | 2   |",
    },
    {
      name: "a short row gains its missing cells, so the new column lines up",
      markup: "| a | b | c |\n|---|---|---|\n| 1 |\n| x | y@ | z |",
      run: (l, p) => insertTableColumn(l, p, "right"),
      expected: "| a   | b   |     | c   |\n| --- | --- | --- | --- |\n| 1   |     |     |     |\n| x   | y   |<     >| z   |",
    },
    {
      name: "deleting column 0 leaves the caret in the new column 0",
      markup: "| a | b |\n|:--|--:|\n| 1@ | 2 |",
      run: deleteTableColumn,
      expected: "| b   |\n| --: |\n|< 2   >|",
    },
    {
      name: "deleting the last column moves the caret one column left",
      markup: "| a | b | c |\n|---|---|---|\n| 1 | 2 | 3@ |",
      run: deleteTableColumn,
      expected: "| a   | b   |\n| --- | --- |\n| 1   |< 2   >|",
    },
    { name: "the only column is not deleted", markup: "| a |\n|---|\n| 1@ |", run: deleteTableColumn, expected: null },
    {
      name: "an escaped pipe stays in its cell through an edit",
      markup: "| a \\| b | c |\n|---|---|\n| x@ | y |",
      run: (l, p) => insertTableColumn(l, p, "right"),
      expected: "| a \\| b |     | c   |\n| ------ | --- | --- |\n| x      |<     >| y   |",
    },
    {
      name: "a click right of an escaped pipe counts the cell's pipes once",
      markup: "| a \\| b | c |\n|---|---|\n| x \\| y | z@ |",
      run: deleteTableColumn,
      expected: "| a \\| b |\n| ------ |\n|< x \\| y >|",
    },
    {
      name: "align keeps natural widths and selects the first header cell",
      markup: "|x|long text|\n|-|:-:|\n|1@|2|",
      run: (l) => alignTable(l),
      expected: "|< x   >| long text |\n| --- | :-------: |\n| 1   | 2         |",
    },
  ])("$name", ({ markup, run, expected }) => {
    const { lines, position } = clicked(markup);
    expect(shown(run(lines, position))).toBe(expected);
  });

  test("align fills the visible width exactly, the extra character of an odd remainder going to the first column", () => {
    const edit = alignTable(["| a | b |", "|---|:--|", "| 1 | 2 |"], 80);
    expect(edit.rows.map((row) => row.length)).toEqual([80, 80, 80]);
    const [first, second] = splitTableRow(edit.rows[1]).map((cell) => cell.length);
    expect(first).toBe(second + 1);
    expect(edit.rows[1]).toMatch(/^\| -+ \| :-+ \|$/);
    // A table wider than the editor keeps its natural widths.
    expect(alignTable(["| abcdef |", "|---|"], 5).rows).toEqual(["| abcdef |", "| ------ |"]);
  });
});

describe("table text", () => {
  test.for([
    { line: "  | a | b |  ", cells: ["a", "b"] },
    { line: "a | b", cells: ["a", "b"] },
    { line: "| a \\| b | c |", cells: ["a \\| b", "c"] },
    { line: "| ends in \\|", cells: ["ends in \\|"] },
    { line: "| | |", cells: ["", ""] },
    { line: "|", cells: [""] },
  ])("splitTableRow($line)", ({ line, cells }) => {
    expect(splitTableRow(line)).toEqual(cells);
  });

  test.for([
    { line: "|---|:--|--:|:-:|", delimiter: true },
    { line: "| - |", delimiter: true },
    { line: "| --- | x |", delimiter: false },
    { line: "| : |", delimiter: false },
    { line: "| -:- |", delimiter: false },
  ])("isDelimiterRow($line) is $delimiter", ({ line, delimiter }) => {
    expect(isDelimiterRow(line)).toBe(delimiter);
  });

  test("widths ignore the delimiter row and never go below 3; missing cells are padded", () => {
    const lines = ["| a | bbbbb |", "|-----------|---|", "| cccc |"];
    expect(columnWidths(lines)).toEqual([4, 5]);
    expect(formatTableRows(lines, [4, 5])).toEqual(["| a    | bbbbb |", "| ---- | ----- |", "| cccc |       |"]);
  });

  test.for([
    { name: "before the first pipe", line: "| a | b |", offset: 0, column: 0 },
    { name: "a negative offset", line: "| a | b |", offset: -5, column: 0 },
    { name: "in the second cell", line: "| a | b |", offset: 5, column: 1 },
    { name: "past the end", line: "| a | b |", offset: 99, column: 2 },
    { name: "after an escaped pipe", line: "| a \\| b | c |", offset: 8, column: 0 },
  ])("columnAtOffset: $name", ({ line, offset, column }) => {
    expect(columnAtOffset(line, offset)).toBe(column);
  });

  test.for([
    { name: "a cell between its pipes", line: "| a | bc |", column: 1, range: [5, 9] },
    { name: "a cell with an escaped pipe", line: "| a \\| b | c |", column: 0, range: [1, 9] },
    { name: "a row without a closing pipe", line: "| a | b", column: 1, range: [5, 7] },
    { name: "a column past the pipes", line: "| a |", column: 3, range: [2, 5] },
  ])("cellRange: $name", ({ line, column, range }) => {
    expect(cellRange(line, column)).toEqual(range);
  });
});

describe("findTableAt", () => {
  const doc = ["text", "| a | b |", "|---|---|", "| 1 | 2 |", "", "| x |", "| y |"];

  test("finds the whole table and the clicked row", () => {
    expect(findTableAt(doc, 3)).toEqual({ start: 1, end: 3, row: 2, column: 0 });
    expect(findTableAt(["  | a |", "  | - |"], 0)).toEqual({ start: 0, end: 1, row: 0, column: 0 });
  });

  test.for([
    { name: "a line that is not a table line", index: 0 },
    { name: "an empty line", index: 4 },
    { name: "a second line that is not a delimiter row", index: 6 },
    { name: "an index before the document", index: -1 },
    { name: "an index after the document", index: 7 },
  ])("null for $name", ({ index }) => {
    expect(findTableAt(doc, index)).toBeNull();
  });

  test("null for a single table line", () => {
    expect(findTableAt(["| a |"], 0)).toBeNull();
  });
});

describe("tableTemplate", () => {
  test("1 × 1 is a header and a delimiter row between empty lines", () => {
    const template = tableTemplate(1, 1);
    expect(template.text).toBe("\n|     |\n| --- |\n");
    expect(template.text.slice(...template.firstCell)).toBe("   ");
  });

  test("3 × 2 has four table lines: header, delimiter and two body rows", () => {
    const template = tableTemplate(3, 2);
    expect(template.text.split("\n")).toEqual(["", "|     |     |", "| --- | --- |", "|     |     |", "|     |     |", ""]);
    expect(template.firstCell).toEqual([3, 6]);
    expect(findTableAt(template.text.split("\n"), 1)).toMatchObject({ start: 1, end: 4 });
  });
});
