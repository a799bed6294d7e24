import type { Document, ViewMode } from "../app/types";
import type { EditorContextMenuInfo, EditorLineInfo } from "../editor/types";
import type { FormOptions } from "../shell/dialogs";
import { translate } from "../shell/i18n/translate";
import type { ContextMenuEntry } from "../ui/menu-model";
import {
  alignTable,
  deleteTableColumn,
  deleteTableRow,
  findTableAt,
  insertTableColumn,
  insertTableRow,
  tableTemplate,
  type TableEdit,
  type TablePosition,
} from "./table-edits";
import { cellRange, columnAtOffset, tableColumnCount } from "./table-text";

/** The bounds of the insert-table form. */
export const TABLE_ROWS = { min: 1, max: 50, initial: 3 } as const;
export const TABLE_COLUMNS = { min: 1, max: 12, initial: 3 } as const;

/** What the table tools use of the editor host. */
export interface TableEditor {
  getLines(): string[];
  lineInfo(n: number): EditorLineInfo;
  /** Replaces lines `first`..`last` (1-based) without moving the focus. */
  replaceLines(first: number, last: number, text: string): void;
  selectRange(a: number, b: number): void;
  selectRanges(pairs: readonly (readonly [number, number])[]): void;
  /** Replaces the selection and answers where the text starts. */
  insertTextAt(text: string): number;
  visibleColumns(): number;
}

/** What the table tools use of the `App`. */
export interface TableHost {
  readonly editor: TableEditor;
  active(): Document | null;
  setViewMode(mode: ViewMode): void;
}

/**
 * What `formDialog` is to `openInsertTable`. Handed in, so that this chunk does not
 * carry the dialogs' style sheet a second time.
 */
export type TableFormDialog = (options: FormOptions) => void;

/** Selects the cell of `column` in 1-based `line`. */
export function selectCell(host: TableHost, line: number, column: number): void {
  const info = host.editor.lineInfo(line);
  const [from, to] = cellRange(info.text, column);
  host.editor.selectRange(info.from + from, info.from + to);
}

/** Selects the position's column in every line of the table, as one multiple selection. */
export function selectTableColumn(host: TableHost, position: TablePosition): void {
  const pairs: [number, number][] = [];
  for (let index = position.start; index <= position.end; index++) {
    const info = host.editor.lineInfo(index + 1);
    const [from, to] = cellRange(info.text, position.column);
    pairs.push([info.from + from, info.from + to]);
  }
  host.editor.selectRanges(pairs);
}

/** Selects the table from the start of its first line to the end of its last. */
export function selectTableBlock(host: TableHost, position: TablePosition): void {
  host.editor.selectRange(host.editor.lineInfo(position.start + 1).from, host.editor.lineInfo(position.end + 1).to);
}

/**
 * Replaces the table, and the line after it when that is empty, by one empty line,
 * and puts the caret at the start of the line above the table (or the first line).
 */
export function removeTable(host: TableHost, position: TablePosition, lines: readonly string[]): void {
  const last = lines[position.end + 1] === "" ? position.end + 1 : position.end;
  host.editor.replaceLines(position.start + 1, last + 1, "");
  const caret = host.editor.lineInfo(Math.max(1, position.start)).from;
  host.editor.selectRange(caret, caret);
}

/** Whether the editor still holds `lines` where the table was found. */
function tableUnchanged(host: TableHost, position: TablePosition, lines: readonly string[]): boolean {
  const now = host.editor.getLines();
  for (let i = position.start; i <= position.end; i++) if (now[i] !== lines[i]) return false;
  return true;
}

function applyEdit(host: TableHost, position: TablePosition, edit: TableEdit | null): void {
  if (!edit) return;
  host.editor.replaceLines(position.start + 1, position.end + 1, edit.rows.join("\n"));
  selectCell(host, position.start + edit.caretRow + 1, edit.caretColumn);
}

/**
 * The table entries of the editor's context menu for the table at `position` in the
 * document's `lines`. An entry runs only while the table is still as it was when the
 * menu opened: the text may change meanwhile (an MCP client, another window), and
 * writing the old lines back would undo that change.
 */
export function tableMenu(host: TableHost, position: TablePosition, lines: readonly string[]): ContextMenuEntry[] {
  const table = lines.slice(position.start, position.end + 1);
  const guarded = (run: () => void) => () => {
    if (tableUnchanged(host, position, lines)) run();
  };
  const edit = (key: string, operation: () => TableEdit | null, disabled = false): ContextMenuEntry => ({
    key,
    disabled,
    run: guarded(() => applyEdit(host, position, operation())),
  });
  return [
    edit("table.rowAbove", () => insertTableRow(table, position, "above")),
    edit("table.rowBelow", () => insertTableRow(table, position, "below")),
    "sep",
    edit("table.colLeft", () => insertTableColumn(table, position, "left")),
    edit("table.colRight", () => insertTableColumn(table, position, "right")),
    "sep",
    edit("table.deleteRow", () => deleteTableRow(table, position), position.row < 2),
    edit("table.deleteColumn", () => deleteTableColumn(table, position), tableColumnCount(table) <= 1),
    { key: "table.deleteTable", run: guarded(() => removeTable(host, position, lines)) },
    "sep",
    { key: "table.selectRow", run: guarded(() => selectCell(host, position.start + position.row + 1, position.column)) },
    { key: "table.selectColumn", run: guarded(() => selectTableColumn(host, position)) },
    { key: "table.selectTable", run: guarded(() => selectTableBlock(host, position)) },
    "sep",
    edit("table.align", () => alignTable(table, host.editor.visibleColumns())),
  ];
}

/**
 * The table entries for a context menu asked for at `info`: none off a table. The
 * clicked column is the pipes before the pointer, at most the table's last column.
 */
export function tableContextItems(host: TableHost, info: Pick<EditorContextMenuInfo, "line" | "columnOffset">): ContextMenuEntry[] {
  const lines = host.editor.getLines();
  const found = findTableAt(lines, info.line - 1);
  if (!found) return [];
  const table = lines.slice(found.start, found.end + 1);
  const column = Math.min(columnAtOffset(lines[info.line - 1], info.columnOffset), Math.max(0, tableColumnCount(table) - 1));
  return tableMenu(host, { ...found, column }, lines);
}

/**
 * Inserts a new table at the selection with its first header cell selected. A
 * Markdown document shown in the edit view switches to split, so the table shows in
 * the preview. Nothing without an active document.
 */
export function insertTable(host: TableHost, rows: number, columns: number): void {
  const doc = host.active();
  if (!doc) return;
  const template = tableTemplate(rows, columns);
  const start = host.editor.insertTextAt(template.text);
  host.editor.selectRange(start + template.firstCell[0], start + template.firstCell[1]);
  if (doc.mode === "markdown" && doc.viewMode === "edit") host.setViewMode("split");
}

const clamp = (n: number, bounds: { min: number; max: number }) => Math.min(bounds.max, Math.max(bounds.min, n));

/**
 * The insert-table form: rows (counting the header) and columns. Values are rounded
 * and clamped to their bounds; a field that is not a number inserts nothing.
 */
export function openInsertTable(host: TableHost, dialog: TableFormDialog): void {
  if (!host.active()) return;
  dialog({
    title: translate("dialog.insertTable"),
    fields: [
      { key: "rows", label: translate("dialog.rows"), type: "number", value: String(TABLE_ROWS.initial), ...bounds(TABLE_ROWS) },
      { key: "columns", label: translate("dialog.columns"), type: "number", value: String(TABLE_COLUMNS.initial), ...bounds(TABLE_COLUMNS) },
    ],
    confirmLabel: translate("action.confirm"),
    cancelLabel: translate("action.cancel"),
    onConfirm: (values) => {
      const rows = Math.round(numberOf(values.rows));
      const columns = Math.round(numberOf(values.columns));
      if (!Number.isFinite(rows) || !Number.isFinite(columns)) return;
      insertTable(host, clamp(rows, TABLE_ROWS), clamp(columns, TABLE_COLUMNS));
    },
  });
}

const bounds = (b: { min: number; max: number }) => ({ min: b.min, max: b.max });

// An empty field is no number: Number("") would read it as 0 and insert a table anyway.
function numberOf(text: string | undefined): number {
  return text === undefined || text.trim() === "" ? NaN : Number(text);
}
