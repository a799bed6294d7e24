// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { EditorHost } from "../../../web/src/editor";
import type { Document, ViewMode } from "../../../web/src/app/types";
import type { FormOptions } from "../../../web/src/shell/dialogs";
import { insertTable, openInsertTable, tableContextItems, type TableHost } from "../../../web/src/tables";
import type { ContextMenuEntry } from "../../../web/src/ui/menu-model";

let editor: EditorHost;
let doc: Document;
let viewModes: ViewMode[];
let host: TableHost;

beforeEach(() => {
  document.body.replaceChildren();
  const parent = document.createElement("div");
  document.body.append(parent);
  editor = new EditorHost(parent, { onChange: () => {}, onCursor: () => {} });
  vi.spyOn(editor.view, "focus").mockImplementation(() => {});
  doc = { id: 1, name: "t.md", path: null, mode: "markdown", encoding: "utf-8", eol: "lf", text: "", savedText: "", viewMode: "edit", auto: false } as Document;
  viewModes = [];
  host = { editor, active: () => doc, setViewMode: (mode) => viewModes.push(mode) };
});

afterEach(() => {
  editor.destroy();
  vi.restoreAllMocks();
});

/** The editor's text with every selected range marked "<" ">" (a caret as "^"). */
function marked(): string {
  const text = editor.getValue();
  const ranges = [...editor.view.state.selection.ranges].sort((a, b) => b.from - a.from);
  let out = text;
  for (const r of ranges) out = r.empty ? out.slice(0, r.from) + "^" + out.slice(r.from) : `${out.slice(0, r.from)}<${out.slice(r.from, r.to)}>${out.slice(r.to)}`;
  return out;
}

/** The table entries of a right click on 1-based `line` at `offset`. */
function menuAt(line: number, offset: number): Exclude<ContextMenuEntry, "sep">[] & { keys: string[] } {
  const items = tableContextItems(host, { line, columnOffset: offset });
  const entries = items.filter((e): e is Exclude<ContextMenuEntry, "sep"> => e !== "sep");
  return Object.assign(entries, { keys: items.map((e) => (e === "sep" ? "sep" : e.key)) });
}

function run(line: number, offset: number, key: string): void {
  const entry = menuAt(line, offset).find((e) => e.key === key);
  if (!entry?.run) throw new Error(`no entry ${key}`);
  entry.run();
}

const TABLE = "intro\n| a | b |\n|---|:-:|\n| 1 | 2 |\n\nnext";

describe("the editor's table entries", () => {
  test("eleven entries with separators after the second, fourth, seventh and tenth", () => {
    editor.setValue(TABLE);
    expect(menuAt(4, 6).keys).toEqual([
      "table.rowAbove", "table.rowBelow", "sep", "table.colLeft", "table.colRight", "sep",
      "table.deleteRow", "table.deleteColumn", "table.deleteTable", "sep",
      "table.selectRow", "table.selectColumn", "table.selectTable", "sep", "table.align",
    ]);
  });

  test("none off a table, and none where the second line is no delimiter row", () => {
    editor.setValue(TABLE + "\n| x |\n| y |");
    expect(menuAt(1, 2).keys).toEqual([]);
    expect(menuAt(5, 0).keys).toEqual([]);
    expect(menuAt(8, 2).keys).toEqual([]);
  });

  test("Delete row is disabled on the header and the delimiter row, Delete column with one column", () => {
    editor.setValue(TABLE + "\n\n| x |\n|---|\n| y |");
    const disabled = (line: number) => menuAt(line, 2).filter((e) => e.disabled).map((e) => e.key);
    expect(disabled(2)).toEqual(["table.deleteRow"]);
    expect(disabled(3)).toEqual(["table.deleteRow"]);
    expect(disabled(4)).toEqual([]);
    expect(disabled(10)).toEqual(["table.deleteColumn"]);
  });

  test("Insert row below rewrites the table and selects the new row's cell", () => {
    editor.setValue(TABLE);
    run(4, 6, "table.rowBelow");
    expect(marked()).toBe("intro\n| a   | b   |\n| --- | :-: |\n| 1   | 2   |\n|<     >|     |\n\nnext");
  });

  test("a click beyond the last pipe counts as the last column", () => {
    editor.setValue("| a | b |   \n|---|---|");
    run(1, 11, "table.selectRow");
    expect(marked()).toBe("| a |< b >|   \n|---|---|");
  });

  test("Delete column on column 0 leaves the caret in the new column 0", () => {
    editor.setValue(TABLE);
    run(4, 1, "table.deleteColumn");
    expect(marked()).toBe("intro\n| b   |\n| :-: |\n|< 2   >|\n\nnext");
  });

  test("Select column is one multiple selection over every line of the table", () => {
    editor.setValue(TABLE);
    run(2, 6, "table.selectColumn");
    expect(marked()).toBe("intro\n| a |< b >|\n|---|<:-:>|\n| 1 |< 2 >|\n\nnext");
  });

  test("Select table spans the first line's start to the last line's end", () => {
    editor.setValue(TABLE);
    run(3, 1, "table.selectTable");
    expect(marked()).toBe("intro\n<| a | b |\n|---|:-:|\n| 1 | 2 |>\n\nnext");
  });

  test("Delete table takes the empty line after it too and puts the caret on the line above", () => {
    editor.setValue(TABLE);
    run(4, 1, "table.deleteTable");
    expect(marked()).toBe("^intro\n\nnext");
    editor.setValue("| a |\n|---|\ntail");
    run(1, 1, "table.deleteTable");
    expect(marked()).toBe("^\ntail");
  });

  test("Align fills the editor's visible columns", () => {
    editor.setValue(TABLE);
    vi.spyOn(editor, "visibleColumns").mockReturnValue(40);
    run(4, 1, "table.align");
    const lines = editor.getLines();
    expect(lines.slice(1, 4).map((l) => l.length)).toEqual([40, 40, 40]);
    expect(lines[2]).toMatch(/^\| -+ \| :-+: \|$/);
    expect(marked().split("\n")[1]).toMatch(/^\|< a +>\| b +\|$/);
  });

  test("an entry does nothing once the table has changed since the menu opened", () => {
    editor.setValue(TABLE);
    const entry = menuAt(4, 1).find((e) => e.key === "table.rowBelow")!;
    editor.setValue(TABLE.replace("| 1 |", "| 9 |"), { undoable: true });
    entry.run?.();
    expect(editor.getValue()).toBe(TABLE.replace("| 1 |", "| 9 |"));
  });
});

describe("inserting a table", () => {
  test("the template goes in at the selection with the first header cell selected, and the view splits", () => {
    editor.setValue("ab");
    editor.selectRange(1, 1);
    insertTable(host, 2, 2);
    expect(marked()).toBe("a\n| <   > |     |\n| --- | --- |\n|     |     |\nb");
    expect(viewModes).toEqual(["split"]);
  });

  test("a plain document, or one already split, keeps its view", () => {
    doc.mode = "plain";
    insertTable(host, 1, 1);
    doc.mode = "markdown";
    doc.viewMode = "preview";
    insertTable(host, 1, 1);
    expect(viewModes).toEqual([]);
  });

  test("nothing without an active document", () => {
    const dialog = vi.fn();
    host = { ...host, active: () => null };
    insertTable(host, 2, 2);
    openInsertTable(host, dialog);
    expect(editor.getValue()).toBe("");
    expect(dialog).not.toHaveBeenCalled();
  });

  test.for([
    { name: "the initial values", rows: "3", columns: "3", lines: 3, cells: 3 },
    { name: "values rounded", rows: "2.6", columns: "1.4", lines: 3, cells: 1 },
    { name: "values clamped to their bounds", rows: "99", columns: "0", lines: 50, cells: 1 },
    { name: "a negative count", rows: "-4", columns: "20", lines: 1, cells: 12 },
    { name: "a field that is no number", rows: "abc", columns: "2", lines: 0, cells: 0 },
    { name: "an empty field", rows: "", columns: "2", lines: 0, cells: 0 },
  ])("the form: $name", ({ rows, columns, lines, cells }) => {
    let options: FormOptions | undefined;
    openInsertTable(host, (o) => (options = o));
    expect(options?.fields.map((f) => [f.key, f.value, f.min, f.max])).toEqual([
      ["rows", "3", 1, 50],
      ["columns", "3", 1, 12],
    ]);
    options!.onConfirm({ rows, columns });
    const table = editor.getLines().filter((l) => l.startsWith("|"));
    // `lines` is the row count (the header included); the delimiter row is one line more.
    expect(table.length).toBe(lines === 0 ? 0 : lines + 1);
    expect(table.length === 0 ? 0 : table[0].split("|").length - 2).toBe(cells);
  });
});
