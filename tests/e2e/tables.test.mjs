// Table editing in the real view: the tool bar's insert form, and the editor's context
// menu on a table cell opened with real right clicks.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startApp } from "./harness.mjs";

let app;
let page;

const value = () => app.eval(() => window.__qbApp.editor.getValue());
const selection = () =>
  app.eval(() => window.__qbApp.editor.view.state.selection.ranges.map((r) => window.__qbApp.editor.view.state.sliceDoc(r.from, r.to)));
const menuLabels = () => app.eval(() => [...document.querySelectorAll("#contextmenu-host .qb-menu-label")].map((l) => l.textContent));

/** A new Markdown document in the edit view holding `text`, focused. */
async function open(text) {
  await app.eval((t) => {
    const a = window.__qbApp;
    a.createDocument({ name: "table.md", text: t });
    a.setViewMode("edit");
    a.editor.focus();
  }, text);
}

/** Right-clicks 1-based `line` at `offset` characters in, as a mouse does. */
async function rightClick(line, offset) {
  const at = await app.eval(
    (n, o) => {
      const view = window.__qbApp.editor.view;
      const rect = view.coordsAtPos(view.state.doc.line(n).from + o);
      return { x: rect.left + 2, y: (rect.top + rect.bottom) / 2 };
    },
    line,
    offset,
  );
  await page.mouse.click(at.x, at.y, { button: "right" });
  await page.waitForFunction(() => document.querySelector("#contextmenu-host .qb-context-menu"), { polling: 50, timeout: 5000 });
}

async function choose(label) {
  const clicked = await app.eval((l) => {
    const button = [...document.querySelectorAll("#contextmenu-host button")].find((b) => b.textContent.includes(l));
    button?.click();
    return Boolean(button);
  }, label);
  assert.ok(clicked, `no menu entry ${label}`);
}

before(async () => {
  app = await startApp();
  page = app.page;
  await app.eval(() => window.__qbApp.setLanguage("en"));
});

after(async () => {
  await app?.close();
});

describe("inserting a table", () => {
  test("the tool bar's table button opens the form, which inserts the table and splits the view", async () => {
    await open("before\nafter");
    await app.eval(() => window.__qbApp.editor.selectRange(6, 6));
    await page.click('#toolbar button[aria-label="Insert Table"]');
    await page.waitForSelector("#dialog-host input[type=number]", { timeout: 5000 });
    const fields = await app.eval(() => [...document.querySelectorAll("#dialog-host input")].map((i) => [i.value, i.min, i.max]));
    assert.deepEqual(fields, [["3", "1", "50"], ["3", "1", "12"]]);
    await app.eval(() => {
      const [rows, columns] = document.querySelectorAll("#dialog-host input");
      rows.value = "2";
      columns.value = "2";
    });
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.__qbApp.editor.getValue().includes("| --- |"), { polling: 50, timeout: 5000 });
    assert.equal(await value(), "before\n|     |     |\n| --- | --- |\n|     |     |\n\nafter");
    assert.deepEqual(await selection(), ["   "]);
    assert.equal(await app.eval(() => window.__qbApp.active().viewMode), "split");
    // The preview shows the new table.
    await page.waitForFunction(() => document.querySelector("#preview table"), { polling: 50, timeout: 5000 });
  });
});

describe("the context menu on a table", () => {
  const TABLE = "Intro\n\n| Name | Qty |\n|:-----|----:|\n| ab | 1 |\n\nEnd";

  test("a cell offers the table entries; off a table there are none", async () => {
    await open(TABLE);
    await rightClick(5, 8);
    const labels = await menuLabels();
    assert.deepEqual(labels.slice(labels.indexOf("Insert row above")), [
      "Insert row above", "Insert row below", "Insert column left", "Insert column right", "Delete row", "Delete column",
      "Delete table", "Select row", "Select column", "Select table", "Align table (fit to window)",
    ]);
    await page.keyboard.press("Escape");
    await rightClick(1, 2);
    assert.equal((await menuLabels()).includes("Insert row above"), false);
    assert.ok((await menuLabels()).includes("Select All"));
    await page.keyboard.press("Escape");
  });

  test("Insert row below adds a row, keeps the alignment and selects the new cell", async () => {
    await open(TABLE);
    await rightClick(5, 8);
    await choose("Insert row below");
    assert.equal(await value(), "Intro\n\n| Name | Qty |\n| :--- | --: |\n| ab   | 1   |\n|      |     |\n\nEnd");
    assert.deepEqual(await selection(), ["      "]);
  });

  test("Delete column removes the clicked column", async () => {
    await open(TABLE);
    await rightClick(3, 3);
    await choose("Delete column");
    assert.equal(await value(), "Intro\n\n| Qty |\n| --: |\n| 1   |\n\nEnd");
    assert.deepEqual(await selection(), [" Qty "]);
  });

  test("Align table fills the editor's width without wrapping a line", async () => {
    await open(TABLE);
    await rightClick(4, 2);
    await choose("Align table");
    const seen = await app.eval(async () => {
      const editor = window.__qbApp.editor;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const lines = [...editor.view.contentDOM.querySelectorAll(".cm-line")];
      return {
        columns: editor.visibleColumns(),
        lengths: editor.getLines().slice(2, 5).map((l) => l.length),
        heights: lines.slice(2, 5).map((l) => l.getBoundingClientRect().height),
        single: lines[0].getBoundingClientRect().height,
      };
    });
    assert.ok(seen.columns > 20);
    assert.deepEqual(seen.lengths, [seen.columns, seen.columns, seen.columns]);
    assert.deepEqual(seen.heights, [seen.single, seen.single, seen.single]);
    assert.match((await value()).split("\n")[3], /^\| :-+ \| -+: \|$/);
  });
});
