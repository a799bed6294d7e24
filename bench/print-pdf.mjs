// The page's PDF and printing it, each beside a baseline in the same run:
//  - save_pdf of a document of about 1,000 A4 sheets (as a print flow takes it) beside a bare
//    Qt web view turning a static page with the same sheets and style sheet into a PDF;
//  - printing that PDF's pages at 300 dpi to a PDF-file printer (the program's own printing)
//    beside QtPdf rendering the same pages at 300 dpi alone, and the printing's peak memory
//    at 1,000 pages beside 10.
// Aims: save_pdf within 1.2x of the static page's PDF; printing within 1.5x of rendering;
// memory at 1,000 pages within 1.2x of 10. Figures only, no pass/fail.
// Usage: QUILLBOOK_BIN=build/quillbook node bench/print-pdf.mjs [sections] [runs]
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { ROOT, seededProse } from "./lib.mjs";
import { BIN, startApp } from "../tests/e2e/harness.mjs";

const SECTIONS = Number(process.argv[2] ?? 1500);
const RUNS = Number(process.argv[3] ?? 2);
const BASELINE = join(process.env.QB_BUILD_DIR ?? dirname(BIN), "bench_print_baseline");

/** A deterministic Markdown document of `sections` sections, about two thirds of a sheet each. */
function markdownText(sections) {
  const { sentence, cjk } = seededProse(7);
  const out = [];
  for (let s = 0; s < sections; s++) {
    out.push(`## ${s + 1}. ${sentence(3)}`, "", `${sentence(40)} with **bold**, \`code\` and $x_${s % 50}^2$.`, "", cjk(180), "");
    out.push("```js", `function f${s}(a, b) {`, `  return a * ${s} + b; // ${sentence(3)}`, "}", "```", "");
    out.push("| key | value |", "|---|---|", `| ${s} | ${sentence(2)} |`, `| ${s + 1} | ${cjk(8)} |`, "", `> ${sentence(18)}`, "");
  }
  return out.join("\n");
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const baseline = (...args) => execFileSync(BASELINE, args, { encoding: "utf8", env: { ...process.env, QT_QPA_PLATFORM: "offscreen" } }).trim();

/**
 * Fetches what page work started by `start` (which keeps its answer in `window.__qbBench`)
 * answers, without holding one debugging call open for all of it: a long PDF outlasts the
 * protocol's time-out.
 */
async function answer(app) {
  for (;;) {
    // A busy page may not take the question in time: ask again.
    const r = await app.eval(() => window.__qbBench).catch(() => null);
    if (r?.done) {
      if (r.error) throw new Error(r.error);
      return r.value;
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

const work = mkdtempSync(join(tmpdir(), "qb-bench-print-"));
/** The PDFs the runs saved. */
const saved = [];
const app = await startApp();
try {
  await app.eval((text) => {
    window.__qbBench = { done: false };
    (async () => {
      // Out of this call, so that it answers at once however long the work takes.
      await new Promise((r) => setTimeout(r, 0));
      const a = window.__qbApp;
      a.createDocument({ name: "bench.md", text });
      await a.preparePrint();
      const host = document.getElementById("print-host");
      // Code colouring still loading goes on in the sheets; let it finish.
      await new Promise((r) => setTimeout(r, 2000));
      const css = [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => new URL(l.href).pathname);
      return { sheets: host.querySelectorAll(":scope > .print-page").length, css, theme: document.documentElement.dataset.theme };
    })().then((value) => (window.__qbBench = { done: true, value }), (error) => (window.__qbBench = { done: true, error: String(error) }));
  }, markdownText(SECTIONS));
  const setup = await answer(app);

  const saves = [];
  let pdf = null;
  for (let i = 0; i < RUNS; i++) {
    await app.eval(() => {
      window.__qbBench = { done: false };
      (async () => {
        await new Promise((r) => setTimeout(r, 0));
        const a = window.__qbApp;
        const print = await a.printModule();
        // As a print flow takes the step: the sheets in place, the print event leaving them be.
        return print.withPrintHost(a, async () => {
          const t0 = performance.now();
          const path = await a.platform.savePdf();
          return { ms: performance.now() - t0, path };
        });
      })().then((value) => (window.__qbBench = { done: true, value }), (error) => (window.__qbBench = { done: true, error: String(error) }));
    });
    const r = await answer(app);
    if (!r.path) throw new Error(`save_pdf failed: ${app.stderr.split("\n").filter((l) => l.startsWith("[print]")).join(" / ")}`);
    saves.push(r.ms);
    saved.push(r.path);
    pdf = r.path;
  }

  // The same sheets as a static page, with the page's own style sheet and fonts beside it.
  const html = await app.eval(() => document.getElementById("print-host").outerHTML);
  cpSync(join(ROOT, "dist"), join(work, "site"), { recursive: true });
  const links = setup.css.map((p) => `<link rel="stylesheet" href=".${p}">`).join("");
  writeFileSync(
    join(work, "site", "static.html"),
    `<!doctype html><html lang="zh-CN" data-theme="${setup.theme}"><head><meta charset="utf-8">${links}</head><body>${html}</body></html>`,
  );
  const statics = [];
  for (let i = 0; i < RUNS; i++) statics.push(Number(baseline("page", join(work, "site", "static.html"), join(work, `static-${i}.pdf`))));

  const save = median(saves);
  const stat = median(statics);
  console.log(`document: ${setup.sheets} sheets`);
  console.log(`save_pdf (flow's step)            ${save.toFixed(0).padStart(7)} ms`);
  console.log(`static page's PDF, bare web view  ${stat.toFixed(0).padStart(7)} ms   ratio ${(save / stat).toFixed(2)}x (aim 1.2x)`);

  const [renderMs, renderKiB] = baseline("render", pdf, String(setup.sheets)).split(" ").map(Number);
  const [printMs, printKiB] = baseline("print", pdf, String(setup.sheets)).split(" ").map(Number);
  const [, printTenKiB] = baseline("print", pdf, "10").split(" ").map(Number);
  console.log(`QtPdf rendering ${setup.sheets} pages at 300 dpi  ${String(renderMs).padStart(7)} ms   peak ${(renderKiB / 1024).toFixed(0)} MiB`);
  console.log(
    `printing them to a file printer      ${String(printMs).padStart(7)} ms   ratio ${(printMs / renderMs).toFixed(2)}x (aim 1.5x)`,
  );
  console.log(
    `printing's peak memory: ${setup.sheets} pages ${(printKiB / 1024).toFixed(0)} MiB, 10 pages ${(printTenKiB / 1024).toFixed(0)} MiB` +
      `   ratio ${(printKiB / printTenKiB).toFixed(2)}x (aim 1.2x)`,
  );
} finally {
  await app.close();
  rmSync(work, { recursive: true, force: true });
  // The program writes them into its own output folder, which outlives the run.
  for (const path of saved) rmSync(path, { force: true });
}
