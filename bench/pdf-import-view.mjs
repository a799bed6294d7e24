// PDF import in the real web view: pdfToMarkdown of a 1,000-page PDF beside the bare pdf.js
// loop that only reads each page's text (same reader, worker and data; aim: within 1.5x),
// with poppler's pdftotext on the same file printed beside. Prints medians; asserts nothing.
//   QUILLBOOK_BIN=build/quillbook node bench/pdf-import-view.mjs [pages] [runs]
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makePdf, textLines } from "../tests/fixtures/pdf-writer.mjs";
import { startApp } from "../tests/e2e/harness.mjs";
import { bundleForPage } from "./lib.mjs";

const PAGES = Number(process.argv[2] ?? 1000);
const RUNS = Number(process.argv[3] ?? 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A page of prose: a heading, forty lines of body text in paragraphs, a running footer.
function page(n) {
  const words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "theta", "lambda", "sigma", "omega"];
  const lines = [];
  for (let i = 0; i < 40; i++) {
    let line = "";
    for (let w = 0; line.length < 80; w++) line += (line ? " " : "") + words[(n * 7 + i * 3 + w) % words.length];
    lines.push(i % 8 === 7 ? line.slice(0, 30) + "." : line);
  }
  return {
    items: [
      { text: `Chapter ${n + 1}`, x: 72, y: 790, size: 16 },
      ...textLines(lines, { top: 760, leading: 16 }),
      { text: `Page ${n + 1}`, x: 280, y: 30 },
    ],
  };
}

const work = mkdtempSync(join(tmpdir(), "qb-bench-pdf-"));
const pdfPath = join(work, "book.pdf");
writeFileSync(pdfPath, makePdf(Array.from({ length: PAGES }, (_, n) => page(n))));

const script = await bundleForPage(`
  import { pdfToMarkdown, loadPdfDocument } from "./web/src/pdf-import/index.ts";
  // What pdf.js does alone: open, read each page's text, let go of the page.
  async function bareLoop(bytes) {
    const source = await loadPdfDocument(bytes);
    let items = 0;
    try {
      for (let n = 1; n <= source.document.numPages; n++) {
        const page = await source.document.getPage(n);
        const reader = page.streamTextContent().getReader();
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          items += value.items.length;
        }
        page.cleanup();
      }
    } finally {
      await source.destroy();
    }
    return items;
  }
  window.__qbBenchPdf = { pdfToMarkdown, bareLoop };
`);

const popplerMs = [];
for (let r = 0; r < RUNS; r++) {
  const t = performance.now();
  execFileSync("pdftotext", [pdfPath, join(work, "out.txt")]);
  popplerMs.push(performance.now() - t);
}

const app = await startApp();
try {
  await app.page.evaluate(script);
  const once = (kind) =>
    app.eval(
      async (path, which) => {
        const bytes = await window.__qbApp.platform.readFile(path);
        const t = performance.now();
        const result =
          which === "import" ? (await window.__qbBenchPdf.pdfToMarkdown(bytes)).chars : await window.__qbBenchPdf.bareLoop(bytes);
        return { ms: performance.now() - t, size: bytes.length, result };
      },
      pdfPath,
      kind,
    );
  const series = { import: [], bare: [] };
  // Interleaved, with one warm-up round, so that a busy moment affects both alike.
  for (let run = -1; run < RUNS; run++) {
    const i = await once("import");
    const b = await once("bare");
    if (run >= 0) {
      series.import.push(i);
      series.bare.push(b);
    }
  }
  const first = series.import[0];
  const imp = median(series.import.map((r) => r.ms));
  const bare = median(series.bare.map((r) => r.ms));
  console.log(`${PAGES} pages, ${(first.size / 1e6).toFixed(1)} MB, ${first.result} characters of Markdown; medians of ${RUNS} runs`);
  console.log(`pdfToMarkdown in the web view:      ${imp.toFixed(0).padStart(7)} ms`);
  console.log(`bare pdf.js text loop (baseline):   ${bare.toFixed(0).padStart(7)} ms`);
  console.log(`ratio pdfToMarkdown / bare loop:    ${(imp / bare).toFixed(2).padStart(7)}   (aim 1.5)`);
  console.log(`pdftotext (poppler, native):        ${median(popplerMs).toFixed(0).padStart(7)} ms`);
} finally {
  await app.close();
  rmSync(work, { recursive: true, force: true });
}
