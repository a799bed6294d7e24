// The page's PDF through the web view, read back with poppler: one A4 page per sheet with its
// header, page number and footer and nothing of the engine's own, the fonts embedded, the
// light palette in any theme; Export as PDF through the save dialog (also from MCP for a tab
// in the background); the output folder; the PDF handed to a viewer; a renderer that dies.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { makeHome, sleep, startApp, waitFor } from "./harness.mjs";

const POPPLER = ["pdfinfo", "pdftotext", "pdffonts", "pdftoppm", "pdfimages"];
const missing = POPPLER.filter((tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0);
const skip = missing.length > 0 && !process.env.CI ? `poppler-utils missing: ${missing.join(", ")}` : false;

const squash = (s) => s.replace(/\s+/g, "");
const run = (tool, args) => execFileSync(tool, args, { encoding: "utf8" });

/** Pages and page size as pdfinfo reports them. */
function pdfInfo(path) {
  const text = run("pdfinfo", [path]);
  const [, w, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(text);
  return { pages: Number(/Pages:\s+(\d+)/.exec(text)[1]), width: Number(w), height: Number(h) };
}

const pageText = (path, n) => run("pdftotext", ["-f", String(n), "-l", String(n), path, "-"]);

/** The pixels of page `n` at `dpi` as RGB triples (pdftoppm's PPM output). */
function pagePixels(path, n, dpi) {
  const out = execFileSync("pdftoppm", ["-f", String(n), "-l", String(n), "-r", String(dpi), path], { maxBuffer: 64 << 20 });
  // P6 <w> <h> <max>\n then the bytes.
  let pos = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(out[pos]))) pos++;
    let start = pos;
    while (!/\s/.test(String.fromCharCode(out[pos]))) pos++;
    fields.push(out.subarray(start, pos).toString());
  }
  return out.subarray(pos + 1);
}

/** How many pixels lie within `tolerance` of `rgb`. */
function countColour(pixels, [r, g, b], tolerance = 30) {
  let n = 0;
  for (let i = 0; i + 2 < pixels.length; i += 3) {
    if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) <= tolerance) n++;
  }
  return n;
}

/** The first and the last run of four or more letters in `text`. */
function firstAndLastWords(text) {
  const runs = squash(text).match(/[A-Za-z\u4e00-\u9fff]{4,}/g) ?? [];
  return runs.length ? [runs[0], runs[runs.length - 1]] : [];
}

/** A Markdown document of about `sheets` A4 sheets: headings, CJK, code, formulas, tables. */
function fixture(sheets) {
  const out = ["# Fixture Report", ""];
  for (let i = 1; out.length < sheets * 37; i++) {
    out.push(`## Section ${i}`, "");
    out.push(`Opening words of section ${i} say what follows in plain English prose, long enough to wrap over a few lines of the sheet.`, "");
    out.push("打印排版测试文档，中文段落用霞鹜文楷字体显示，每段都有足够的文字换行。".repeat(3), "");
    if (i % 3 === 1) out.push("```js", `function render${i}(value) {`, `  return value * ${i}; // keyword check`, "}", "```", "");
    if (i % 3 === 2) out.push("$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$", "");
    if (i % 3 === 0) out.push("| name | value |", "|---|---|", `| alpha${i} | ${i * 10} |`, `| beta${i} | ${i * 20} |`, "");
  }
  out.push("", "Closing words end the report.");
  return out.join("\n");
}

let app;
let home;
let temp;
let opener;
const openedLog = () => (existsSync(join(opener, "opened.log")) ? readFileSync(join(opener, "opened.log"), "utf8").split("\n").filter(Boolean) : []);
const setOpenerExit = (code) => writeFileSync(join(opener, "mode"), code === 0 ? "" : String(code));

const docs = () => join(home, "Documents");
const toasts = () => app.eval(() => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent));
const clearToasts = () => app.eval(() => document.getElementById("toast-host").replaceChildren());

/** Lays a new active document out and answers what its sheets hold. */
async function laidOut(name, text, mode) {
  return app.eval(
    async (n, t, m) => {
      const a = window.__qbApp;
      const id = a.createDocument({ name: n, text: t });
      if (m) a.resolveDoc(id).mode = m;
      await a.preparePrint(a.resolveDoc(id));
      const host = document.getElementById("print-host");
      // Code colouring of a language still loading goes on in the sheets.
      const end = Date.now() + 5000;
      const plain = () => [...host.querySelectorAll("pre[data-lang] > code")].some((c) => !c.querySelector("span"));
      while (plain() && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      return [...host.querySelectorAll(":scope > .print-page")].map((page) => ({
        name: page.querySelector(".print-page-name").textContent,
        pageNo: page.querySelector(".print-page-no").textContent,
        foot: page.querySelector(".print-page-foot").textContent,
        text: page.querySelector(".print-page-content").textContent,
        code: !!page.querySelector(".tok-keyword"),
      }));
    },
    name,
    text,
    mode ?? null,
  );
}

before(async () => {
  if (skip) return;
  home = makeHome("qb-pdf-home-");
  mkdirSync(docs());
  temp = mkdtempSync(join(tmpdir(), "qb-pdf-tmp-"));
  opener = mkdtempSync(join(tmpdir(), "qb-pdf-opener-"));
  writeFileSync(
    join(opener, "xdg-open"),
    ["#!/bin/sh", `printf '%s\\n' "$1" >> '${join(opener, "opened.log")}'`, `exit $(cat '${join(opener, "mode")}' 2>/dev/null || echo 0)`, ""].join("\n"),
  );
  chmodSync(join(opener, "xdg-open"), 0o755);
  setOpenerExit(0);
  app = await startApp({ home, env: { TMPDIR: temp, PATH: `${opener}:${process.env.PATH}` } });
});

after(async () => {
  await app?.close();
  for (const dir of [home, temp, opener]) if (dir) rmSync(dir, { recursive: true, force: true });
});

describe("the page's PDF", { skip }, () => {
  test("save_pdf of a 30-sheet document: one A4 page per sheet, with its header and footer only", async () => {
    const sheets = await laidOut("fixture.md", fixture(30));
    assert.ok(sheets.length >= 25 && sheets.length <= 40, `${sheets.length} sheets`);
    // The sheets' faces loaded, as the flows wait for them.
    await app.eval(() => document.fonts.ready.then(() => true));
    const saved = await app.invoke("save_pdf");
    assert.ok(saved.ok, saved.error);
    assert.match(saved.value, new RegExp(`^${join(docs(), "Quillbook")}/Quillbook-\\d+\\.pdf$`));
    const info = pdfInfo(saved.value);
    assert.equal(info.pages, sheets.length);
    assert.ok(Math.abs(info.width - 595.28) <= 1 && Math.abs(info.height - 841.89) <= 1, `${info.width} x ${info.height}`);
    sheets.forEach((sheet, i) => {
      const text = squash(pageText(saved.value, i + 1));
      const head = squash(`fixture.md第${i + 1}页/共${sheets.length}页`);
      assert.equal(squash(sheet.name + sheet.pageNo), head);
      assert.ok(text.startsWith(head), `page ${i + 1} opens with ${text.slice(0, 40)}`);
      assert.ok(text.endsWith("Quillbook"), `page ${i + 1} ends with ${text.slice(-40)}`);
      for (const word of firstAndLastWords(sheet.text)) assert.ok(text.includes(word), `page ${i + 1} lacks ${word}`);
      // Nothing of the engine's own header or footer: no address, title line or date.
      assert.ok(!/:\/\/|\d{1,2}\/\d{1,2}\/\d{2,4}/.test(text), `page ${i + 1}: ${text}`);
      assert.equal(text.split("Quillbook").length - 1, 1, `page ${i + 1} holds the footer once`);
    });
    assert.match(pageText(saved.value, 1), /Fixture Report/);
    assert.match(pageText(saved.value, sheets.length), /Closing words end the report/);

    const fonts = run("pdffonts", [saved.value]);
    const embedded = (pattern) => fonts.split("\n").some((line) => pattern.test(line) && /\byes\b/.test(line));
    assert.ok(embedded(/LXGWWenKai/), fonts);
    // One copy of the Chinese face, however many sizes the sheets set it in.
    assert.equal(fonts.split("\n").filter((line) => /LXGWWenKai-Regular/.test(line)).length, 1, fonts);
    assert.ok(embedded(/KaTeX_Main/), fonts);
    assert.ok(embedded(/KaTeX_Math/), fonts);
  });

  test("code keeps the light palette on paper, in the dark theme too", async () => {
    const light = [0x85, 0x99, 0x00];
    const dark = [0xf9, 0x26, 0x72];
    for (const theme of ["light", "dark"]) {
      await app.eval((t) => (document.documentElement.dataset.theme = t), theme);
      const sheets = await laidOut(`code-${theme}.md`, "# Code\n\n```js\n" + "const value = 1; // const const const\n".repeat(30) + "```\n");
      const page = sheets.findIndex((s) => s.code) + 1;
      assert.ok(page > 0, "a coloured code block");
      const saved = await app.invoke("save_pdf");
      const pixels = pagePixels(saved.value, page, 100);
      assert.ok(countColour(pixels, light) > 200, `${theme}: the light keyword colour`);
      assert.equal(countColour(pixels, dark, 20), 0, `${theme}: no dark keyword colour`);
      // White paper, whatever the theme's background.
      assert.deepEqual([...pixels.subarray(0, 3)], [255, 255, 255]);
    }
  });

  test("an empty document is one page with its header and footer", async () => {
    const sheets = await laidOut("empty.md", "");
    assert.equal(sheets.length, 1);
    const saved = await app.invoke("save_pdf");
    assert.equal(pdfInfo(saved.value).pages, 1);
    assert.equal(squash(pageText(saved.value, 1)), squash("empty.md第1页/共1页Quillbook"));
  });

  test("without a Documents folder the PDF goes to a private folder in the temporary folder", async () => {
    rmSync(docs(), { recursive: true, force: true });
    try {
      await laidOut("t.md", "# Temp");
      const saved = await app.invoke("save_pdf");
      assert.ok(saved.ok, saved.error);
      const folder = join(temp, `Quillbook-${process.getuid()}`);
      assert.equal(join(saved.value, ".."), folder);
      assert.equal(statSync(folder).mode & 0o777, 0o700);
    } finally {
      mkdirSync(docs());
    }
  });
});

describe("Export as PDF", { skip }, () => {
  const dialog = () => waitFor("the save dialog", async () => (await app.invoke("test_dialog_state")).value, 20000);

  test("the dialog proposes the name, a typed name gets .pdf, and the file holds that document", async () => {
    await clearToasts();
    const id = await app.eval(() => window.__qbApp.createDocument({ name: "minutes.md", text: "# Minutes\n\nMINUTES-TEXT" }));
    const exporting = app.eval((i) => window.__qbApp.exportPdf(i), id);
    const state = await dialog();
    assert.equal(state.kind, "save");
    assert.equal(state.proposedName, "minutes.pdf");
    assert.deepEqual(state.filters, ["PDF (*.pdf)"]);
    const target = join(home, "exports", "typed");
    mkdirSync(join(home, "exports"), { recursive: true });
    await app.invoke("test_dialog_answer", { path: target });
    const path = await exporting;
    assert.equal(path, `${target}.pdf`);
    assert.match(pageText(path, 1), /MINUTES-TEXT/);
    assert.deepEqual(await toasts(), [`已导出 PDF：${target}.pdf`]);
  });

  test("cancelled: null, nothing written, no toast; a FIFO is refused without blocking", async () => {
    await clearToasts();
    const cancelled = app.eval(() => window.__qbApp.exportPdf());
    await dialog();
    await app.invoke("test_dialog_answer", { path: null });
    assert.equal(await cancelled, null);
    await sleep(200);
    assert.deepEqual(await toasts(), []);

    mkdirSync(join(home, "exports"), { recursive: true });
    const fifo = join(home, "exports", "pipe.pdf");
    execFileSync("mkfifo", [fifo]);
    const direct = app.invoke("save_pdf_as", { suggested: "x.pdf" });
    await dialog();
    await app.invoke("test_dialog_answer", { path: fifo });
    const answer = await direct;
    assert.equal(answer.ok, false);
    assert.match(answer.error, /Not a regular file/);
  });

  test("MCP export_pdf of a tab in the background saves that tab", async () => {
    await waitFor("the MCP endpoint", () => app.eval(() => window.__qbApp.state.mcp.running), 15000);
    const { port, token } = JSON.parse(readFileSync(join(home, ".config", "Quillbook", "mcp.json"), "utf8"));
    const background = await app.eval(() => {
      const a = window.__qbApp;
      const id = a.createDocument({ name: "background.md", text: "# Back\n\nBACKGROUND-ONLY" });
      a.createDocument({ name: "front.md", text: "FRONT-ONLY" });
      return id;
    });
    const client = new Client({ name: "quillbook-print-e2e", version: "1.0.0" });
    await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp/${token}`)));
    try {
      const call = client.callTool({ name: "export_pdf", arguments: { id: background } });
      const state = await dialog();
      assert.equal(state.proposedName, "background.pdf");
      mkdirSync(join(home, "exports"), { recursive: true });
      const target = join(home, "exports", "background.pdf");
      await app.invoke("test_dialog_answer", { path: target });
      const result = await call;
      assert.deepEqual(JSON.parse(result.content[0].text), { saved: true, path: target });
      const text = pageText(target, 1);
      assert.match(text, /BACKGROUND-ONLY/);
      assert.doesNotMatch(text, /FRONT-ONLY/);
    } finally {
      await client.close();
    }
  });
});

describe("a PDF for printing from a viewer", { skip }, () => {
  test("print_pdf opens it in the viewer; without one its folder opens; the path is the answer", async () => {
    await laidOut("v.md", "# Viewer");
    rmSync(join(opener, "opened.log"), { force: true });
    setOpenerExit(0);
    const viewed = await app.invoke("print_pdf");
    assert.ok(viewed.ok, viewed.error);
    assert.deepEqual(openedLog(), [viewed.value]);

    rmSync(join(opener, "opened.log"), { force: true });
    setOpenerExit(3);
    const folder = await app.invoke("print_pdf");
    assert.ok(folder.ok, folder.error);
    // No viewer, no file manager on a session bus here: the folder is shown.
    assert.deepEqual(openedLog(), [folder.value, join(folder.value, "..")]);
    setOpenerExit(0);
  });
});

describe("the web view's own print", { skip }, () => {
  test("window.print asks the print dialog, then prints the active document's sheets", async () => {
    const sheets = await laidOut("own.md", fixture(3));
    // Something else in the container: the print event lays the active document out again.
    await app.eval(() => (document.getElementById("print-host").innerHTML = "<p>stale</p>"));
    await app.eval(() => window.__qbApp.platform.print());
    const state = await waitFor("the print dialog", async () => (await app.invoke("test_dialog_state")).value, 10000);
    assert.equal(state.kind, "print");
    const target = join(home, "own-print.pdf");
    await app.invoke("test_dialog_answer", { path: target, printer: "打印到文件(PDF)" });
    await waitFor("the printed file", () => existsSync(target) && spawnSync("pdfinfo", [target]).status === 0, 60000);
    const info = pdfInfo(target);
    assert.equal(info.pages, sheets.length);
    assert.ok(Math.abs(info.width - 595.28) <= 1 && Math.abs(info.height - 841.89) <= 1, `${info.width} x ${info.height}`);
    // The view prints a raster of the page: at 300 dpi, not the printer's 1,200.
    const ppi = run("pdfimages", ["-list", target]).split("\n").slice(2).filter(Boolean).map((row) => Number(row.trim().split(/\s+/)[12]));
    assert.ok(ppi.length >= sheets.length && ppi.every((x) => x <= 301), `image resolutions ${ppi}`);
  });
});

describe("a PDF that takes too long", { skip }, () => {
  let slow;
  before(async () => {
    slow = await startApp({ env: { QUILLBOOK_TEST_PDF_WAIT_MS: "1", TMPDIR: temp } });
  });
  after(async () => slow?.close());

  test("fails with the PDF's text, and the next one waits for the engine instead of failing at once", async () => {
    await slow.eval(async (t) => {
      const a = window.__qbApp;
      const id = a.createDocument({ name: "slow.md", text: t });
      await a.preparePrint(a.resolveDoc(id));
    }, fixture(60));
    const first = slow.invoke("save_pdf");
    const second = slow.invoke("save_pdf");
    assert.deepEqual(await first, { ok: false, error: "生成 PDF 失败" });
    // The engine takes one print at a time: the second starts once the first has come back
    // late, and runs out of time too (1 ms), but it was printed, not refused.
    assert.deepEqual(await second, { ok: false, error: "生成 PDF 失败" });
    const lines = slow.stderr.split("\n").filter((l) => l.startsWith("[print]"));
    assert.equal(lines.filter((l) => l.includes("no answer from the web view in time")).length, 2, lines.join("\n"));
    assert.ok(!lines.some((l) => l.includes("made no PDF")), lines.join("\n"));
  });
});
