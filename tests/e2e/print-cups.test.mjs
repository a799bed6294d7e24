// Printing the page's PDF through the print dialog to a real CUPS queue (a cups-pdf printer on
// a scheduler of the test's own): the pages chosen, each printed once as one image close to its
// sheet, the dialog's preset from the page's request, cancelling, printing to a file, files
// that are no PDF, and the fall-back to a viewer when no scheduler answers.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { cupsUnavailable, startCups } from "./cups.mjs";
import { sleep, startApp, waitFor } from "./harness.mjs";

const unavailable =
  cupsUnavailable() ?? (spawnSync("sh", ["-c", "command -v pdfinfo && command -v pdfimages && command -v pdftoppm"]).status === 0 ? null : "poppler-utils are missing");
// On CI a missing tool fails the run; elsewhere the suite is skipped with the reason.
const skip = unavailable && !process.env.CI ? unavailable : false;

const run = (tool, args, options = {}) => execFileSync(tool, args, { encoding: "utf8", maxBuffer: 64 << 20, ...options });
const pages = (path) => Number(/Pages:\s+(\d+)/.exec(run("pdfinfo", [path]))[1]);

/** The images on each page, as pdfimages lists them. */
function imagesPerPage(path) {
  const rows = run("pdfimages", ["-list", path]).split("\n").slice(2).filter(Boolean);
  const counts = {};
  for (const row of rows) {
    const [page, , type] = row.trim().split(/\s+/);
    if (type === "image") counts[page] = (counts[page] ?? 0) + 1;
  }
  return counts;
}

/** Page `n` in grey at 50 dpi: width, height and the bytes (PGM). */
function grey(path, n) {
  const out = execFileSync("pdftoppm", ["-f", String(n), "-l", String(n), "-r", "50", "-gray", path], { maxBuffer: 64 << 20 });
  const text = out.subarray(0, 64).toString("latin1");
  const [, w, h] = /^P5\s+(\d+)\s+(\d+)\s+\d+\s/.exec(text);
  const header = /^P5\s+\d+\s+\d+\s+\d+\s/.exec(text)[0].length;
  return { width: Number(w), height: Number(h), data: out.subarray(header) };
}

// Pixels compared as blocks of this many on a side: a printed page is an image of its sheet,
// resampled, so single pixels of text differ while the page's make-up does not.
const BLOCK = 4;

/** The mean difference in grey levels between two renderings of the same size, block by block. */
function difference(a, b) {
  assert.equal(a.width, b.width);
  assert.equal(a.height, b.height);
  const w = Math.floor(a.width / BLOCK);
  const h = Math.floor(a.height / BLOCK);
  let sum = 0;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      let da = 0;
      let db = 0;
      for (let j = 0; j < BLOCK; j++) {
        for (let i = 0; i < BLOCK; i++) {
          const at = (y * BLOCK + j) * a.width + x * BLOCK + i;
          da += a.data[at];
          db += b.data[at];
        }
      }
      sum += Math.abs(da - db) / (BLOCK * BLOCK);
    }
  }
  return sum / (w * h);
}

/** A well-formed PDF whose page tree is empty. */
function pdfWithoutPages() {
  const objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 0 /Kids [] >>"];
  let body = "%PDF-1.4\n";
  const offsets = objects.map((text, i) => {
    const at = body.length;
    body += `${i + 1} 0 obj\n${text}\nendobj\n`;
    return at;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) body += `${String(at).padStart(10, "0")} 00000 n \n`;
  return body + `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
}

/** Five sheets: each section's block of 40 lines takes most of a sheet, in lines of its own length. */
const fiveSheets = Array.from(
  { length: 5 },
  (_, i) => `# Sheet ${i + 1}\n\n\`\`\`\n` + Array.from({ length: 40 }, (_, k) => `${k} ${"#".repeat(12 * (i + 1))}`).join("\n") + "\n```",
).join("\n\n");

let cups;
let app;
let pdf;
let opener;

const dialogState = () => waitFor("the print dialog", async () => (await app.invoke("test_dialog_state")).value, 20000);

/** Opens the print dialog on the PDF with `requested` pages; answers it with `answer`. */
async function printWith(requested, answer) {
  const printing = app.invoke("print_pdf_dialog", { path: pdf, pages: requested });
  const state = await dialogState();
  const answered = await app.invoke("test_dialog_answer", answer);
  assert.ok(answered.ok, answered.error);
  return { state, outcome: await printing };
}

before(async () => {
  if (skip) return;
  cups = await startCups();
  opener = mkdtempSync(join(tmpdir(), "qb-cups-opener-"));
  writeFileSync(join(opener, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(opener, "opened.log")}'\n`);
  chmodSync(join(opener, "xdg-open"), 0o755);
  app = await startApp({ env: { ...cups.env, PATH: `${opener}:${process.env.PATH}` } });
  await app.eval(async (text) => {
    const a = window.__qbApp;
    const id = a.createDocument({ name: "five.md", text });
    await a.preparePrint(a.resolveDoc(id));
  }, fiveSheets);
  assert.equal(await app.eval(() => document.querySelectorAll("#print-host > .print-page").length), 5);
  const saved = await app.invoke("save_pdf");
  assert.ok(saved.ok, saved.error);
  pdf = saved.value;
});

after(async () => {
  await app?.close();
  await cups?.close();
  if (opener) rmSync(opener, { recursive: true, force: true });
});

describe("printing through the print dialog", { skip }, () => {
  test("pages 2-3 of 5: two pages, one image each, each close to its sheet", async () => {
    const before = cups.outputs();
    const { state, outcome } = await printWith(null, { path: "", printer: cups.queue, pages: "2-3" });
    assert.equal(state.kind, "print");
    assert.ok(state.printers.includes(cups.queue), JSON.stringify(state.printers));
    assert.equal(state.range, "all");
    assert.deepEqual([state.minPage, state.maxPage], [1, 5]);
    assert.deepEqual(outcome, { ok: true, value: "printed" });
    const out = await cups.nextOutput(before);
    assert.equal(pages(out), 2);
    assert.deepEqual(imagesPerPage(out), { 1: 1, 2: 1 });
    for (const [printed, sheet] of [[1, 2], [2, 3]]) {
      const d = difference(grey(out, printed), grey(pdf, sheet));
      assert.ok(d < 4.5, `printed page ${printed} differs from sheet ${sheet} by ${d.toFixed(2)}`);
    }
    // And not like another sheet: each sheet has a different amount of text.
    assert.ok(difference(grey(out, 1), grey(pdf, 4)) > difference(grey(out, 1), grey(pdf, 2)));
  });

  test("a request with duplicates and a page past the end presets 1-3; All then prints those", async () => {
    const before = cups.outputs();
    const { state, outcome } = await printWith([3, 1, 2, 2, 9], { path: "", printer: cups.queue, pages: "all" });
    assert.equal(state.range, "range");
    assert.deepEqual([state.fromPage, state.toPage], [1, 3]);
    assert.deepEqual(outcome, { ok: true, value: "printed" });
    assert.equal(pages(await cups.nextOutput(before)), 3);
  });

  test("pages 1 and 3 print as asked; copies are the queue's, each page is sent once", async () => {
    const before = cups.outputs();
    const { state, outcome } = await printWith([1, 3], { path: "", printer: cups.queue, copies: 2 });
    assert.equal(state.range, "all");
    assert.deepEqual(outcome, { ok: true, value: "printed" });
    const out = await cups.nextOutput(before);
    // Two copies of two pages: the queue makes the copies.
    assert.equal(pages(out), 4);
    assert.ok(difference(grey(out, 1), grey(pdf, 1)) < 4.5);
    assert.ok(difference(grey(out, 2), grey(pdf, 3)) < 4.5);
  });

  test("cancelled: nothing prints", async () => {
    const before = cups.outputs();
    const { outcome } = await printWith([2], { path: null });
    assert.deepEqual(outcome, { ok: true, value: "cancelled" });
    await sleep(1000);
    assert.deepEqual(cups.outputs(), before);
  });

  test("Print to File (PDF) writes the chosen pages to the file", async () => {
    const target = join(app.home, "printed.pdf");
    const { state, outcome } = await printWith([4, 5], { path: target, printer: "打印到文件(PDF)" });
    assert.ok(state.printers.includes("打印到文件(PDF)"), "the dialog speaks the interface language");
    assert.deepEqual(outcome, { ok: true, value: "printed" });
    assert.equal(pages(target), 2);
    const d = difference(grey(target, 1), grey(pdf, 4));
    assert.ok(d < difference(grey(target, 1), grey(pdf, 3)), "closer to its own sheet than to another");
    assert.ok(d < 4.5, `the printed page differs from its sheet by ${d.toFixed(2)}`);
  });

  test("a file that is no PDF, a PDF without pages and a FIFO are refused before any dialog", async () => {
    const dir = mkdtempSync(join(app.home, "files-"));
    writeFileSync(join(dir, "notes.pdf"), "# not a PDF\n");
    writeFileSync(join(dir, "empty.pdf"), pdfWithoutPages());
    execFileSync("mkfifo", [join(dir, "pipe.pdf")]);
    for (const [file, error] of [["notes.pdf", "无法加载 PDF"], ["empty.pdf", "PDF 没有页面"], ["pipe.pdf", "无法加载 PDF"], ["gone.pdf", "无法加载 PDF"]]) {
      assert.deepEqual(await app.invoke("print_pdf_dialog", { path: join(dir, file), pages: null }), { ok: false, error }, file);
    }
    assert.equal((await app.invoke("test_dialog_state")).value, null);
  });
});

describe("without a scheduler", { skip }, () => {
  test("the print fails, and the flow opens the PDF in a viewer with its toast", async () => {
    await cups.stop();
    await app.eval(() => document.getElementById("toast-host").replaceChildren());
    const flow = app.eval(() => window.__qbApp.printViaBestRoute(null));
    const state = await dialogState();
    assert.equal(state.kind, "print");
    await app.invoke("test_dialog_answer", { path: "" });
    await flow;
    const opened = readFileSync(join(opener, "opened.log"), "utf8").trim().split("\n");
    assert.equal(opened.length, 1);
    assert.match(opened[0], /Quillbook-\d+\.pdf$/);
    const toasts = await app.eval(() => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent));
    assert.deepEqual(toasts, [`PDF 已生成：${opened[0]}`]);
    assert.ok(existsSync(opened[0]));
  });
});
