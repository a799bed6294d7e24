// Word export from the running program, read by real readers: unzip, LibreOffice (text and
// PDF, then poppler's pdftotext) and pandoc. The save dialog is answered through the test seam.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startApp, waitFor } from "./harness.mjs";

const FIXTURE = [
  "# Quarterly report",
  "",
  "Intro with **bold** text and [the site](https://example.com/report?q=1&r=2).",
  "",
  "## Steps",
  "",
  "1. first step",
  "2. second step",
  "",
  "- a bullet",
  "- another bullet",
  "",
  "| Name | Value |",
  "|:-----|------:|",
  "| alpha | [linked cell](https://example.org/cell) |",
  "| 中文单元格 | 42 |",
  "",
  "```python",
  "def f(x):",
  "    return x * 2",
  "```",
  "",
  "```wire",
  JSON.stringify({
    w: 720,
    h: 240,
    root: { dir: "row", children: [{ title: "Sidebar", size: 180, lines: ["Inbox"] }, { title: "Reading pane", size: 540, lines: ["Message text"] }] },
  }),
  "```",
  "",
  "![sales chart](chart.png)",
  "",
  "中文段落：数据与结论。",
  "",
].join("\n");

const TOOLS = ["unzip", "zipinfo", "soffice", "pdftotext", "pandoc"];

function missingTools() {
  return TOOLS.filter((tool) => {
    try {
      execFileSync("sh", ["-c", `command -v ${tool}`], { stdio: "ignore" });
      return false;
    } catch {
      return true;
    }
  });
}

const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: "utf8", timeout: 120000, ...options });

describe("Word export", () => {
  let app;
  let dir;
  let docx;
  let missing;

  before(async () => {
    missing = missingTools();
    if (missing.length && process.env.CI === "true") throw new Error(`missing ${missing.join(", ")} (scripts/dev.sh installs them)`);
    dir = mkdtempSync(join(tmpdir(), "qb-docx-"));
    docx = join(dir, "report.docx");
    app = await startApp();
    await app.eval(() => window.__qbApp.setLanguage("en"));
  });

  after(async () => {
    await app?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("Export as Word… in the File menu saves through the Word filter", async () => {
    await app.eval((text) => {
      window.__qbApp.createDocument({ name: "fixture.md", text });
      window.__toasts = [];
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n.classList?.contains("qb-toast")) window.__toasts.push(n.textContent);
      }).observe(document.getElementById("toast-host"), { childList: true, subtree: true });
    }, FIXTURE);
    // The menu as a user reaches it: File, Export / Print, Export as Word….
    const item = await app.eval(() => {
      const buttons = () => [...document.querySelectorAll("#menubar button")];
      buttons().find((b) => b.textContent.startsWith("File")).click();
      buttons().find((b) => b.textContent.includes("Export / Print")).click();
      const entry = buttons().find((b) => b.textContent.includes("Export as Word…"));
      const state = { found: Boolean(entry), disabled: entry?.disabled ?? null };
      entry?.click();
      return state;
    });
    assert.deepEqual(item, { found: true, disabled: false });
    const dialog = await waitFor("the save dialog", async () => (await app.invoke("test_dialog_state")).value, 15000);
    assert.equal(dialog.kind, "save");
    assert.deepEqual(dialog.filters, ["Word (*.docx)"]);
    assert.equal(dialog.proposedName, "fixture.docx");
    assert.equal(dialog.defaultSuffix, "docx");
    // A name typed without an extension gets the Word filter's.
    assert.equal((await app.invoke("test_dialog_answer", { path: join(dir, "report") })).ok, true);
    const toasts = await waitFor("the saved toast", () => app.eval(() => (window.__toasts.length ? window.__toasts : null)), 10000);
    assert.deepEqual(toasts, [`Word document saved to ${docx} (1 image(s) not embedded and shown as text placeholders)`]);
    const doc = await app.eval(() => window.__qbApp.active());
    assert.deepEqual([doc.name, doc.path], ["fixture.md", null]);
    assert.equal(readFileSync(docx).subarray(0, 4).toString("latin1"), "PK\u0003\u0004");
    assert.equal(existsSync(join(dir, "report")), false);
  });

  test("unzip reads it whole; every part is stored", (t) => {
    if (missing.length) return t.skip(`missing ${missing.join(", ")}`);
    assert.match(run("unzip", ["-t", docx]), /No errors detected/);
    const methods = run("zipinfo", ["-v", docx]).match(/compression method:\s+(.*)/g);
    assert.equal(methods.length, 9);
    assert.ok(methods.every((m) => /none \(stored\)/.test(m)), methods.join("\n"));
  });

  test("LibreOffice converts it to text and to PDF", (t) => {
    if (missing.length) return t.skip(`missing ${missing.join(", ")}`);
    // A profile of its own, so parallel runs never share one.
    const profile = `file://${join(dir, "lo-profile")}`;
    const soffice = (format) =>
      run("soffice", ["--headless", `-env:UserInstallation=${profile}`, "--convert-to", format, "--outdir", dir, docx], {
        env: { PATH: process.env.PATH, HOME: dir, LANG: "C.UTF-8" },
      });
    soffice("txt:Text (encoded):UTF8");
    const text = readFileSync(join(dir, "report.txt"), "utf8").replace(/^\ufeff/, "");
    const lines = text.split(/\r?\n/);
    const expectedLines = ["Quarterly report", "Steps", "中文段落：数据与结论。", "［图片：sales chart］", "中文单元格", "linked cell"];
    // The diagram's boxes are table cells.
    expectedLines.push("Sidebar", "Inbox", "Reading pane", "Message text");
    for (const expected of expectedLines) {
      assert.ok(lines.some((l) => l.trim() === expected), `${expected} in\n${text}`);
    }
    assert.ok(lines.some((l) => /^\s*1\.\s+first step$/.test(l)), text);
    assert.ok(lines.some((l) => /^\s*2\.\s+second step$/.test(l)), text);
    assert.ok(lines.some((l) => /^\s*•\s+a bullet$/.test(l)), text);
    assert.ok(lines.includes("def f(x):") && lines.includes("    return x * 2"), text);

    soffice("pdf");
    const pdfText = run("pdftotext", ["-layout", join(dir, "report.pdf"), "-"]);
    assert.match(pdfText.replace(/\s+/g, ""), /第1页\/共1页/);
  });

  test("pandoc reads headings, lists, a table with a head, links and code styled as Code Block", (t) => {
    if (missing.length) return t.skip(`missing ${missing.join(", ")}`);
    const ast = JSON.parse(run("pandoc", ["-f", "docx", "-t", "json", docx]));
    const blocks = ast.blocks;
    const kinds = blocks.map((b) => b.t);
    const header1 = blocks.find((b) => b.t === "Header" && b.c[0] === 1);
    assert.ok(header1, kinds.join());
    assert.ok(kinds.includes("OrderedList") && kinds.includes("BulletList") && kinds.includes("Table"), kinds.join());
    assert.equal(kinds.filter((k) => k === "Table").length, 2, "the data table and the diagram");
    const table = blocks.find((b) => b.t === "Table");
    const head = table.c[3];
    assert.ok(JSON.stringify(head).includes('"Name"'), JSON.stringify(head));
    const links = [];
    JSON.stringify(ast, (k, v) => {
      if (v && v.t === "Link") links.push(v.c[2][0]);
      return v;
    });
    assert.deepEqual(links.sort(), ["https://example.com/report?q=1&r=2", "https://example.org/cell"]);

    const styled = JSON.parse(run("pandoc", ["-f", "docx+styles", "-t", "json", docx]));
    const codeDivs = styled.blocks.filter((b) => b.t === "Div" && b.c[0][2].some(([k, v]) => k === "custom-style" && v === "Code Block"));
    const codeText = JSON.stringify(codeDivs);
    assert.ok(codeText.includes('"def"') && codeText.includes('"return"'), codeText);
  });
});
