// PDF text import in the real web view: pdf.js and its worker from the program's own origin,
// its character maps for a Chinese PDF without an embedded font, the rules that rebuild the
// text, and what happens to PDFs it cannot read and to text that only looks like a PDF.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { CJK_FONT, makePdf, textLines } from "../fixtures/pdf-writer.mjs";
import { startApp, waitFor } from "./harness.mjs";

const WORDS = ["Alpha", "Beta", "Gamma"];
const withFooters = (pages) =>
  makePdf(
    Array.from({ length: pages }, (_, i) => ({
      items: [...textLines([`${WORDS[i]} is the text of this page.`]), { text: `Page ${i + 1}`, x: 280, y: 40 }],
    })),
  );

const LONG = "A long line of body text that reaches the right edge of the page, infor-";
const RULES = makePdf([
  {
    items: [
      { text: "Big Title", x: 72, y: 800, size: 18 },
      { text: "Section", x: 72, y: 770, size: 14 },
      { text: "Minor", x: 72, y: 745, size: 12 },
      { text: "A large sentence.", x: 72, y: 720, size: 18 },
      ...textLines([LONG, "mation joined"], { top: 690 }),
      ...textLines(["1. starts like a list", "# starts like a heading"], { top: 620, leading: 30 }),
    ],
  },
  { items: textLines(["中文的第一行文字内容", "第二行"], { font: CJK_FONT }) },
]);

function hasTool(name) {
  try {
    execFileSync("sh", ["-c", `command -v ${name}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

describe("PDF import", () => {
  let app;
  let dir;
  const consoleLines = [];

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "qb-pdf-import-"));
    app = await startApp();
    app.page.on("console", (m) => consoleLines.push(m.text()));
    await app.eval(() => {
      window.__qbApp.setLanguage("en");
      window.__toasts = [];
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n.classList?.contains("qb-toast")) window.__toasts.push(n.textContent);
      }).observe(document.getElementById("toast-host"), { childList: true, subtree: true });
    });
  });

  after(async () => {
    await app?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  /** Opens `bytes` as a file named `name` the way a drop or the open dialog does; answers the new tab and the toasts. */
  async function open(name, bytes) {
    const path = join(dir, name);
    writeFileSync(path, bytes);
    return app.eval(async (p) => {
      const qb = window.__qbApp;
      const before = new Set(qb.state.docs.map((d) => d.id));
      window.__toasts.length = 0;
      await qb.openPath(p);
      const doc = qb.state.docs.find((d) => !before.has(d.id));
      return { doc: doc ? { name: doc.name, path: doc.path, mode: doc.mode, text: doc.text, dirty: doc.text !== doc.savedText } : null, toasts: [...window.__toasts] };
    }, path);
  }

  test("running footers on three pages are removed, on two they stay; the tab is new and unsaved", async () => {
    const three = await open("three.pdf", withFooters(3));
    assert.deepEqual(three.doc, {
      name: "three.md",
      path: null,
      mode: "markdown",
      text: "Alpha is the text of this page.\n\nBeta is the text of this page.\n\nGamma is the text of this page.\n",
      dirty: true,
    });
    assert.deepEqual(three.toasts, ["Reading three.pdf…", "Imported 3 pages, 74 characters from three.pdf"]);
    const two = await open("two.pdf", withFooters(2));
    assert.match(two.doc.text, /Page 1[\s\S]*Page 2/);
  });

  test("headings by size, joined lines, escaped starts and Chinese through its character map", async () => {
    const { doc } = await open("rules.pdf", RULES);
    assert.deepEqual(doc.text.split("\n\n"), [
      "# Big Title",
      "### Section",
      "#### Minor",
      "A large sentence.",
      `${LONG.slice(0, -1)}mation joined`,
      "1\\. starts like a list",
      "\\# starts like a heading",
      "中文的第一行文字内容第二行\n",
    ]);
  });

  test("a PDF of scanned images opens nothing and says so", async () => {
    const r = await open("scan.pdf", makePdf([{ image: true }, { image: true }]));
    assert.equal(r.doc, null);
    assert.equal(r.toasts.at(-1), "No text found in scan.pdf (2 pages): scanned pages hold only images, which cannot be imported");
  });

  test("a password-protected and a truncated PDF fail with the reader's text", async (t) => {
    if (!hasTool("qpdf")) {
      if (process.env.CI === "true") assert.fail("qpdf is missing (scripts/dev.sh installs it)");
      t.skip("qpdf is not installed");
      return;
    }
    const plain = join(dir, "plain-for-qpdf.pdf");
    writeFileSync(plain, withFooters(1));
    const locked = join(dir, "locked-out.pdf");
    execFileSync("qpdf", ["--encrypt", "user", "owner", "256", "--", plain, locked]);
    const lockedBytes = (await import("node:fs")).readFileSync(locked);
    const l = await open("locked.pdf", lockedBytes);
    assert.equal(l.doc, null);
    assert.equal(l.toasts.at(-1), "PDF import failed: No password given");
    const whole = withFooters(2);
    const cut = await open("cut.pdf", whole.subarray(0, Math.floor(whole.length / 2)));
    assert.equal(cut.doc, null);
    assert.equal(cut.toasts.at(-1), "PDF import failed: Invalid PDF structure.");
  });

  test("junk before %PDF still imports; a note about %PDF and a late %PDF open as text", async () => {
    const junk = await open("junk.pdf", Buffer.concat([Buffer.from("\x00\x01garbage\r\n"), withFooters(1)]));
    assert.equal(junk.doc.name, "junk.md");
    assert.match(junk.doc.text, /^Alpha is the text/);

    const noteText = "Notes: every PDF file starts with %PDF-1.x, then the body.\n";
    const note = await open("note.txt", Buffer.from(noteText));
    assert.deepEqual(note.doc, { name: "note.txt", path: join(dir, "note.txt"), mode: "plain", text: noteText, dirty: false });
    assert.deepEqual(note.toasts, ["Reading note.txt…", "Opened note.txt"]);

    const lateText = "x".repeat(1024) + "%PDF-1.7\n";
    const late = await open("late.txt", Buffer.from(lateText));
    assert.equal(late.doc.text, lateText);
    assert.deepEqual(late.toasts, ["Opened late.txt"]);
  });

  test("Import PDF… reaches the import through the open dialog", async () => {
    const path = join(dir, "dialog.pdf");
    writeFileSync(path, withFooters(1));
    await app.eval(() => void (window.__opening = window.__qbApp.importPdf()));
    const state = await waitFor("the open dialog", async () => (await app.invoke("test_dialog_state")).value, 10000);
    assert.deepEqual(state.filters, ["PDF (*.pdf)"]);
    await app.invoke("test_dialog_answer", { path });
    await app.eval(() => window.__opening);
    assert.equal(await app.eval(() => window.__qbApp.active().name), "dialog.md");
  });

  test("a dropped PDF and a PDF named on the command line import too", async () => {
    const dropped = join(dir, "dropped.pdf");
    writeFileSync(dropped, withFooters(1));
    assert.equal((await app.invoke("test_drop", { paths: [dropped] })).value, true);
    await waitFor("the dropped PDF's tab", () => app.eval(() => window.__qbApp.active()?.name === "dropped.md"), 10000);

    const named = join(dir, "named.pdf");
    writeFileSync(named, withFooters(1));
    const second = await startApp({ args: [named] });
    try {
      const doc = await waitFor("the named PDF's tab", () => second.eval(() => window.__qbApp.state.docs.find((d) => d.name === "named.md")?.text), 15000);
      assert.match(doc, /^Alpha is the text of this page\./);
    } finally {
      await second.close();
    }
  });

  test("pdf.js parsed in a worker of its own: no fake worker anywhere", async () => {
    await new Promise((r) => setTimeout(r, 1000)); // the run log saves its warnings after a delay
    const log = await app.eval(() => localStorage.getItem("quillbook.runLog") ?? "[]");
    assert.doesNotMatch(log, /PDF 读取器没有独立线程/);
    assert.equal(consoleLines.filter((l) => /fake worker/i.test(l)).length, 0, consoleLines.join("\n"));
  });
});
