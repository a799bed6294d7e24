// Spell checking in the real view: the worker with the English dictionary marks visible
// misspellings after the delay; a suggestion, Add and Ignore act on them, and Add
// outlives a restart.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { makeHome, startApp, waitFor } from "./harness.mjs";

const home = makeHome("qb-spell-");
let app;
let page;

const marked = () => app.eval(() => [...document.querySelectorAll(".cm-editor .cm-lintRange-info")].map((m) => m.textContent));

/** A new Markdown document in the edit view holding `text`. */
async function open(text) {
  await app.eval((t) => {
    const a = window.__qbApp;
    a.createDocument({ name: "spell.md", text: t });
    a.setViewMode("edit");
  }, text);
}

/** Hovers the first mark on `word` and waits for its tooltip; answers the tooltip's button labels. */
async function hover(word) {
  await page.mouse.move(1, 1);
  const at = await app.eval((w) => {
    const mark = [...document.querySelectorAll(".cm-editor .cm-lintRange-info")].find((m) => m.textContent === w);
    const box = mark.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }, word);
  await page.mouse.move(at.x, at.y);
  await page.waitForFunction(() => document.querySelector(".cm-tooltip-lint .cm-diagnosticAction"), { polling: 50, timeout: 5000 });
  return app.eval(() => [...document.querySelectorAll(".cm-tooltip-lint .cm-diagnosticAction")].map((b) => b.textContent));
}

async function press(label) {
  await app.eval((l) => [...document.querySelectorAll(".cm-tooltip-lint .cm-diagnosticAction")].find((b) => b.textContent === l).click(), label);
}

before(async () => {
  app = await startApp({ home });
  page = app.page;
  await app.eval(() => window.__qbApp.setLanguage("en"));
});

after(async () => {
  await app?.close();
  rmSync(home, { recursive: true, force: true });
});

describe("spell checking", () => {
  test("off by default; switched on from the Tools menu it marks the visible misspellings after the delay", async () => {
    await open("Hello wrold, teh Quillbook editor.\n中文 NASA iPhone café abc1");
    assert.equal(await app.eval(() => window.__qbApp.state.spell.enabled), false);
    await app.eval(() => {
      document.querySelectorAll("#menubar .qb-menu-button")[3].click();
      [...document.querySelectorAll("#menubar .qb-menu-item")].find((b) => b.textContent.includes("Spell check")).click();
    });
    assert.deepEqual(await marked(), []);
    await waitFor("the marks", async () => (await marked()).length === 3, 10000);
    assert.deepEqual(await marked(), ["wrold", "teh", "Quillbook"]);
    assert.equal(await app.eval(() => document.querySelector('#statusbar [data-sb="spell"]')?.textContent), "Spell check");
  });

  test("the tooltip offers suggestions, Add and Ignore; a suggestion replaces the word", async () => {
    const labels = await hover("wrold");
    assert.ok(labels.includes("world"), labels.join(", "));
    assert.deepEqual(labels.slice(-2), ["Add to dictionary", "Ignore"]);
    assert.ok(labels.length <= 7);
    await press("world");
    assert.equal(await app.eval(() => window.__qbApp.editor.getLines()[0]), "Hello world, teh Quillbook editor.");
    await waitFor("the mark to go", async () => !(await marked()).includes("wrold"), 5000);
  });

  test("Ignore covers the word in every case, at once", async () => {
    await open("Teh cat and teh dog. Wrold");
    await waitFor("the marks", async () => (await marked()).length === 3, 10000);
    await hover("teh");
    const started = Date.now();
    await press("Ignore");
    await waitFor("the ignored marks to go", async () => (await marked()).join() === "Wrold", 5000);
    // The check runs again at once, not after the 500 ms delay of a change.
    assert.ok(Date.now() - started < 450, `${Date.now() - started} ms`);
    assert.deepEqual(await app.eval(() => window.__qbApp.state.spell.ignore), ["teh"]);
  });

  test("Add removes the mark, and the word stays known after a restart", async () => {
    await open("Quillbook and wrold");
    await waitFor("the marks", async () => (await marked()).length === 2, 10000);
    await hover("Quillbook");
    await press("Add to dictionary");
    await waitFor("the added mark to go", async () => (await marked()).join() === "wrold", 5000);

    await app.close();
    assert.equal(app.exited.code, 0, app.stderr);
    app = await startApp({ home });
    page = app.page;
    assert.deepEqual(await app.eval(() => window.__qbApp.state.spell), { enabled: true, words: ["Quillbook"], ignore: ["teh"] });
    await open("Quillbook and wrold and teh");
    await waitFor("the marks after the restart", async () => (await marked()).length === 1, 10000);
    assert.deepEqual(await marked(), ["wrold"]);
  });

  test("the dictionary's licence ships with it", async () => {
    const licence = await app.eval(
      () =>
        new Promise((resolve, reject) => {
          const request = new XMLHttpRequest();
          request.open("GET", "./assets/dictionary-en/license.txt");
          request.onload = () => resolve(request.responseText);
          request.onerror = () => reject(new Error("no licence"));
          request.send();
        }),
    );
    assert.match(licence, /MIT/);
    assert.match(licence, /BSD/);
  });

  test("Auto-correct document fixes the text as one undo step and says how many places", async () => {
    await open("teh cat. it sat");
    await app.eval(() => window.__qbApp.editor.selectRange(0, 0));
    await app.eval(() => window.__qbApp.autocorrectDocument());
    assert.equal(await app.eval(() => window.__qbApp.editor.getValue()), "The cat. It sat");
    await page.waitForFunction(() => [...document.querySelectorAll("#toast-host *")].some((t) => t.textContent === "Corrected 3 places"), {
      polling: 50,
      timeout: 5000,
    });
    await app.eval(() => window.__qbApp.undo());
    assert.equal(await app.eval(() => window.__qbApp.editor.getValue()), "teh cat. it sat");
  });

  test("switching off removes the marks at once", async () => {
    await app.eval(() => window.__qbApp.toggleSpellCheck());
    assert.deepEqual(await marked(), []);
    assert.equal(await app.eval(() => document.querySelector('#statusbar [data-sb="spell"]')), null);
  });
});
