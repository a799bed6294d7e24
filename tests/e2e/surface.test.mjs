// The page's working surface in the real web view: shortcuts, menus, the view bar, the
// status bar and the title, with a document saved through the native save dialog.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startApp, waitFor } from "./harness.mjs";

async function chord(page, modifiers, code) {
  for (const m of modifiers) await page.keyboard.down(m);
  await page.keyboard.press(code);
  for (const m of [...modifiers].reverse()) await page.keyboard.up(m);
}

const surface = () => {
  const app = window.__qbApp;
  const doc = app.active();
  return {
    docs: app.state.docs.length,
    activeId: app.state.activeId,
    text: doc?.text ?? null,
    path: doc?.path ?? null,
    name: doc?.name ?? null,
    viewMode: doc?.viewMode ?? null,
    title: document.title,
    panes: document.getElementById("panes").dataset.view,
    tabs: [...document.querySelectorAll("#tabbar .qb-tab")].map((t) => ({
      name: t.querySelector(".qb-tab-name").textContent,
      active: t.classList.contains("qb-active"),
      modified: t.classList.contains("qb-modified"),
    })),
    cursor: document.querySelector('#statusbar [data-sb="cursor"]')?.textContent ?? null,
    editorFocused: !!document.activeElement?.closest(".cm-editor"),
  };
};

describe("the working surface", () => {
  let app;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "qb-surface-"));
    app = await startApp();
    // The documents and editor modules come with the App; wait until both are there.
    await waitFor("the editor and the save flow", () => app.eval(() => !!window.__qbApp?.editor && typeof window.__qbApp?.save === "function"), 20000);
  });
  after(async () => app?.close());

  test("the start draws five menus, the tool bar, the view bar and the status bar", async () => {
    const shown = await app.eval(() => ({
      menus: [...document.querySelectorAll("#menubar .qb-menu-button")].map((b) => b.textContent),
      tools: document.querySelectorAll("#toolbar .qb-tool").length,
      view: [...document.querySelectorAll("#viewbar button")].map((b) => b.dataset.mode),
      status: [...document.querySelectorAll("#statusbar [data-sb]")].map((el) => el.dataset.sb),
      newTab: !!document.querySelector("#tab-actions button"),
    }));
    assert.deepEqual(shown.menus, ["文件(F)", "编辑(E)", "视图(V)", "工具(T)", "帮助(H)"]);
    assert.ok(shown.tools >= 10, `tool buttons: ${shown.tools}`);
    assert.deepEqual(shown.view, ["edit", "preview"]);
    for (const id of ["zoom", "mcp", "lan", "platform", "auto", "lang"]) assert.ok(shown.status.includes(id), id);
    assert.ok(shown.newTab);
  });

  test("Ctrl+N opens a tab, typing goes into it, Ctrl+S saves it through the save dialog", async () => {
    const before = await app.eval(surface);
    // From outside the editor: the key reaches the window's listener through the page body.
    await app.eval(() => document.activeElement?.blur());
    await chord(app.page, ["Control"], "KeyN");
    const opened = await waitFor("the new tab", async () => {
      const s = await app.eval(surface);
      return s.docs === before.docs + 1 && s.editorFocused ? s : null;
    }, 5000);
    assert.equal(opened.tabs.filter((t) => t.active).length, 1);
    assert.equal(opened.title, `${opened.name} · Quillbook`);

    await app.page.keyboard.type("# Hello\nworld");
    const typed = await waitFor("the typed text", async () => {
      const s = await app.eval(surface);
      return s.text === "# Hello\nworld" ? s : null;
    }, 5000);
    assert.equal(typed.title, `${typed.name} * · Quillbook`);
    assert.ok(typed.tabs.find((t) => t.active).modified, "the active tab shows the modified dot");
    assert.equal(typed.cursor, "行 2, 列 6");

    const target = join(dir, "hello.md");
    await chord(app.page, ["Control"], "KeyS");
    const dialog = await waitFor("the save dialog", async () => (await app.invoke("test_dialog_state")).value, 5000);
    assert.equal(dialog.kind, "save");
    await app.invoke("test_dialog_answer", { path: target });
    const saved = await waitFor("the saved document", async () => {
      const s = await app.eval(surface);
      return s.path === target ? s : null;
    }, 5000);
    await waitFor("the file", () => existsSync(target), 5000);
    assert.equal(readFileSync(target, "utf8"), "# Hello\nworld");
    assert.equal(saved.title, "hello.md · Quillbook");
    assert.equal(saved.tabs.find((t) => t.active).modified, false);
  });

  test("the view bar and the handle switch edit, split and preview", async () => {
    const clickMode = (mode) => app.page.click(`#viewbar [data-mode="${mode}"]`);
    await clickMode("preview");
    assert.deepEqual(await app.eval(() => [window.__qbApp.active().viewMode, document.getElementById("panes").dataset.view]), ["preview", "preview"]);
    await clickMode("edit");
    assert.equal(await app.eval(() => document.getElementById("panes").dataset.view), "edit");
    await app.page.click("#pane-handle button");
    assert.equal(await app.eval(() => document.getElementById("panes").dataset.view), "split");
    const pressed = await app.eval(() => [...document.querySelectorAll('#viewbar [aria-pressed="true"]')].map((b) => b.dataset.mode));
    assert.deepEqual(pressed, ["edit"], "in the wide layout Edit stands for split too");
    await app.page.click("#pane-handle button");
    assert.equal(await app.eval(() => document.getElementById("panes").dataset.view), "edit");
  });

  test("a menu entry runs its command; the export entries are live", async () => {
    const before = await app.eval(() => window.__qbApp.state.docs.length);
    await app.page.click('#menubar .qb-menu[data-menu="menu.file"] > .qb-menu-button');
    const file = await app.eval(() => ({
      open: document.querySelector('#menubar .qb-menu[data-menu="menu.file"]').classList.contains("qb-open"),
      exportDocx: document.querySelector('#menubar [data-key="action.exportDocx"]')?.disabled,
      exportPdf: document.querySelector('#menubar [data-key="action.exportPdf"]')?.disabled,
    }));
    assert.deepEqual(file, { open: true, exportDocx: false, exportPdf: false });
    await app.page.click('#menubar .qb-menu.qb-open [data-key="action.new"]');
    const after = await app.eval(() => ({
      docs: window.__qbApp.state.docs.length,
      open: document.querySelectorAll("#menubar .qb-open").length,
    }));
    assert.deepEqual(after, { docs: before + 1, open: 0 });
  });

  test("Ctrl+F opens the search once; Ctrl+M and Ctrl+G do not run the editor's own commands", async () => {
    await chord(app.page, ["Control"], "KeyN");
    await waitFor("an empty focused tab", () => app.eval(() => window.__qbApp.active()?.text === "" && !!document.activeElement?.closest(".cm-editor")), 5000);
    await chord(app.page, ["Control"], "KeyF");
    await waitFor("the search panel", () => app.eval(() => !!document.querySelector(".cm-search")), 5000);
    assert.equal(await app.eval(() => document.querySelectorAll(".cm-search").length), 1);
    await app.page.keyboard.press("Escape");
    await waitFor("the search panel closing", () => app.eval(() => !document.querySelector(".cm-search")), 5000);

    // CodeMirror's Ctrl-m would switch Tab to moving the focus; Tab must still indent.
    await app.page.focus(".cm-content");
    await chord(app.page, ["Control"], "KeyM");
    await app.page.keyboard.press("Tab");
    const afterTab = await app.eval(() => window.__qbApp.active().text);
    assert.notEqual(afterTab, "", "Tab still indents after Ctrl+M");

    // Ctrl+G opens go-to-line and does not search on as well.
    await chord(app.page, ["Control"], "KeyG");
    await waitFor("the go-to-line prompt", () => app.eval(() => !!document.querySelector(".cm-panel input, .cm-dialog input")), 5000);
    assert.equal(await app.eval(() => document.querySelectorAll(".cm-search").length), 0);
  });

  test("a file name with markup is shown as text in the tab, title and status bar", async () => {
    const name = '<img src=x onerror="window.__pwned=1">.txt';
    await app.eval((n) => window.__qbApp.createDocument({ name: n, text: "x" }), name);
    const shown = await waitFor("the new tab", async () => {
      const s = await app.eval(surface);
      return s.name === name ? s : null;
    }, 5000);
    assert.equal(shown.tabs.find((t) => t.active).name, name);
    assert.equal(shown.title, `${name} * · Quillbook`);
    assert.equal(await app.eval(() => document.querySelectorAll("#tabbar img, #statusbar img, #menubar img").length), 0);
    assert.equal(await app.eval(() => window.__pwned ?? null), null);
  });
});
