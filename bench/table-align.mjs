// "Align table (fit to window)" on a 500-row table in the real web view, from the menu
// entry's click to the next frame, beside the editor host's replaceLines of the same aligned
// text to the next frame, measured in turns in the same page (aim: within 2x). Also the cost
// of opening the context menu on that table. Figures and ratios only, no pass/fail.
// Usage: QUILLBOOK_BIN=build/quillbook node bench/table-align.mjs [runs]
import { startApp } from "../tests/e2e/harness.mjs";
import { percentile } from "./lib.mjs";

const RUNS = Number(process.argv[2] ?? 15);
const ROWS = 500;

/** A 500-row, four-column table of uneven cells, unaligned, between two paragraphs. */
function benchText() {
  let seed = 3;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const cell = () => "word ".repeat(1 + (next() % 4)).trim() + (next() % 1000);
  const rows = Array.from({ length: ROWS }, () => `| ${cell()} | ${cell()} | ${next() % 100000} | ${cell()} |`);
  return ["Before the table.", "", "| Name | Notes | Count | Remarks |", "|:---|---|--:|:-:|", ...rows, "", "After the table."].join("\n");
}

const app = await startApp();
try {
  const figures = await app.eval(
    async (text, runs, rows) => {
      const a = window.__qbApp;
      a.createDocument({ name: "table.md", text });
      a.setViewMode("edit");
      const tables = await a.loadTables();
      const editor = a.editor;
      const frame = () =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = resolve;
            channel.port2.postMessage(0);
          }),
        );
      const reset = async () => {
        editor.setValue(text);
        editor.selectRange(0, 0);
        await frame();
        await frame();
      };
      // The table starts on line 3; a click in its first body row.
      const info = { line: 5, columnOffset: 2 };
      const align = { menu: [], align: [], replace: [] };
      let aligned = "";
      for (let i = 0; i < runs; i++) {
        await reset();
        let t = performance.now();
        const items = tables.tableContextItems(a, info);
        align.menu.push(performance.now() - t);
        const entry = items.find((item) => item !== "sep" && item.key === "table.align");
        t = performance.now();
        entry.run();
        await frame();
        align.align.push(performance.now() - t);
        aligned = editor.getLines().slice(2, 4 + rows).join("\n");

        await reset();
        t = performance.now();
        editor.replaceLines(3, 4 + rows, aligned);
        await frame();
        align.replace.push(performance.now() - t);
      }
      return { ...align, columns: editor.visibleColumns(), width: aligned.split("\n")[0].length };
    },
    benchText(),
    RUNS,
    ROWS,
  );
  const p = (xs, q) => percentile(xs, q).toFixed(1).padStart(7);
  console.log(`Align table on a ${ROWS}-row table, ${RUNS} runs each in turns (editor ${figures.columns} columns, aligned lines ${figures.width} long)`);
  console.log("ms:                                        p50     p95");
  console.log(`  context menu's table entries           ${p(figures.menu, 50)} ${p(figures.menu, 95)}`);
  console.log(`  Align table to the next frame          ${p(figures.align, 50)} ${p(figures.align, 95)}`);
  console.log(`  replaceLines, same text, to next frame ${p(figures.replace, 50)} ${p(figures.replace, 95)}`);
  console.log(`  ratio p50 align/replaceLines: ${(percentile(figures.align, 50) / percentile(figures.replace, 50)).toFixed(2)}x (aim: within 2x)`);
} finally {
  await app.close();
}
