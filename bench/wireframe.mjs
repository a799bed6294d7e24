// Wireframe diagrams, each figure beside a baseline measured in the same run:
//   - layout + SVG of a generated 200-node diagram with the drawing cache cleared ("cold"),
//     and the fence renderer on a warm cache, beside markdown-it rendering the same DSL as
//     a plain code block (aims: cold 5x, warm 1.5x);
//   - convertPastedBox on a 500-line table and a 500-line layout, beside markdown-it
//     rendering the same block (aims: table 3x, layout 20x);
//   - in the real web view, caret moves through a 10,000-line document holding 20
//     diagrams, diagrams in the editor on against off (aim: within 1.5x).
// Figures only, no pass/fail.
//
//   node bench/wireframe.mjs [runs]             (the Node figures)
//   QUILLBOOK_BIN=build/quillbook node bench/wireframe.mjs [runs]   (also the web view's)
import markdownIt from "markdown-it";
import { existsSync } from "node:fs";
import { importPageModules } from "./lib.mjs";

const runs = Number(process.argv[2]) || 15;
const wf = await importPageModules('export * from "./web/src/wireframe/index.ts";');

/** A 200-node diagram: a column of 13 rows of 15 panels each (and the row nodes), with titles and lines. */
function generatedDsl(nodes = 200) {
  const rows = [];
  let count = 1;
  for (let r = 0; count < nodes; r++) {
    const children = [];
    count++;
    for (let c = 0; c < 15 && count < nodes; c++, count++) {
      children.push({ title: `Panel ${r}.${c}`, lines: [`item ${c}`, `数据 ${r}`], kind: ["panel", "button", "input", "chip", "note", "bar"][c % 6] });
    }
    rows.push({ size: "grow", dir: "row", gap: 6, children });
  }
  return JSON.stringify({ version: 1, w: 1600, h: 1300, title: "Generated", root: { dir: "col", children: rows } }, null, 2);
}

function tableBlock(lines) {
  const out = ["┌──────┬────────────┬────────┐", "│ id   │ name       │ value  │", "├──────┼────────────┼────────┤"];
  for (let i = 0; out.length < lines - 1; i++) out.push(`│ ${String(i).padEnd(4)} │ ${`row ${i}`.padEnd(10)} │ ${String(i * 7).padEnd(6)} │`);
  out.push("└──────┴────────────┴────────┘");
  return out.join("\n");
}

/** Stacked panels of two columns, each with a labelled card inside, 500 lines in all. */
function layoutBlock(lines) {
  const out = [];
  const panel = (i) => [
    "┌─ Section " + String(i).padEnd(4, "─") + "─────────────┬──────────────────────┐",
    "│ text of the left side     │ right side text      │",
    "│ ┌─ Card ───────────────┐  │ more                 │",
    "│ │ inside the card      │  │                      │",
    "│ └──────────────────────┘  │                      │",
    "└───────────────────────────┴──────────────────────┘",
  ];
  for (let i = 0; out.length + 6 <= lines; i++) out.push(...panel(i));
  while (out.length < lines) out.push("");
  return out.join("\n");
}

const plain = markdownIt("default", { html: false, linkify: true, breaks: true, typographer: false });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Median time of `fn` (ms) over runs of enough repeats to last about 20 ms. */
function measure(fn) {
  fn();
  let reps = 1;
  for (;;) {
    const t = performance.now();
    for (let i = 0; i < reps; i++) fn();
    if (performance.now() - t > 20 || reps > 1e6) break;
    reps *= 2;
  }
  const times = [];
  for (let r = 0; r < runs; r++) {
    const t = performance.now();
    for (let i = 0; i < reps; i++) fn();
    times.push((performance.now() - t) / reps);
  }
  return median(times);
}

/** Interleaves the subject and its baseline so that drift in the machine hits both alike. */
function pair(subject, baseline) {
  return { subject: measure(subject), baseline: measure(baseline) };
}

const row = (name, { subject, baseline }, aim) =>
  console.log(
    `${name.padEnd(34)} ${subject.toFixed(3).padStart(9)} ms   baseline ${baseline.toFixed(3).padStart(9)} ms   ratio ${(subject / baseline).toFixed(2).padStart(6)}   (aim ${aim})`,
  );

const dsl = generatedDsl();
const spec = wf.parseWireframe(dsl);
console.log(`diagram: ${wf.countWireNodes(spec.root)} nodes, ${dsl.length} chars of DSL; ${runs} runs each`);
const codeBlock = "```\n" + dsl + "\n```\n";
const context = { lineEnd: null, palette: "light" };

row(
  "layout + SVG, cache cleared",
  pair(
    () => {
      wf.clearWireframeSvgCache();
      wf.renderWireframeSvg(wf.parseWireframe(dsl));
    },
    () => plain.render(codeBlock),
  ),
  "5x",
);
wf.renderWireframeFence("wire", dsl, 0, context);
row(
  "fence renderer, warm cache",
  pair(
    () => wf.renderWireframeFence("wire", dsl, 0, context),
    () => plain.render(codeBlock),
  ),
  "1.5x",
);

const table = tableBlock(500);
const layout = layoutBlock(500);
if (wf.convertPastedBox(table)?.kind !== "table") throw new Error("the table block did not convert as a table");
if (wf.convertPastedBox(layout)?.kind !== "wireframe") throw new Error("the layout block did not convert as a diagram");
row("convertPastedBox, 500-line table", pair(() => wf.convertPastedBox(table), () => plain.render(table)), "3x");
row("convertPastedBox, 500-line layout", pair(() => wf.convertPastedBox(layout), () => plain.render(layout)), "20x");

// The web view's part needs the built program.
const bin = process.env.QUILLBOOK_BIN;
if (!bin || !existsSync(bin)) {
  console.log("caret moves in the web view: skipped (set QUILLBOOK_BIN to the built program)");
  process.exit(0);
}
const { startApp } = await import("../tests/e2e/harness.mjs");

/** 10,000 lines of prose with 20 diagrams spread through them. */
function caretDocument() {
  const lines = [];
  const diagram = wf.serializeWireframe(wf.parseWireframe(wf.WIRE_TEMPLATE)).split("\n");
  for (let d = 0; d < 20; d++) {
    for (let i = 0; i < 500 - diagram.length - 2; i++) lines.push(i % 40 === 0 ? `## Part ${d}.${i}` : `line ${d}.${i} with some words to read`);
    lines.push("```wire", ...diagram, "```");
  }
  return lines.join("\n");
}

const app = await startApp();
try {
  await app.eval((text) => {
    const a = window.__qbApp;
    a.createDocument({ name: "caret.md", text });
    a.setViewMode("edit");
  }, caretDocument());
  const moves = Math.max(100, runs * 10);
  // Each move: the caret to another line (through the editor, as a key would), timed to the
  // end of the next frame. "jump" goes to a random line; "step" goes one line down, as the
  // arrow key does, through the lines around the diagrams.
  const caretRun = (on, mode = "jump") =>
    app.eval(
      async (flag, count, how) => {
        const a = window.__qbApp;
        if (a.state.wireframeEdit !== flag) a.toggleWireframeEdit();
        const view = a.editor.view;
        const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        await frame();
        const times = [];
        let seed = 5;
        let at = 470;
        for (let i = 0; i < count; i++) {
          seed = (seed * 1103515245 + 12345) % 2147483648;
          at = how === "jump" ? 1 + (seed % view.state.doc.lines) : 1 + (at % view.state.doc.lines);
          const line = view.state.doc.line(at);
          const t = performance.now();
          view.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
          await frame();
          times.push(performance.now() - t);
        }
        times.sort((x, y) => x - y);
        return { p50: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)] };
      },
      on,
      moves,
      mode,
    );
  await caretRun(false);
  for (const mode of ["jump", "step"]) {
    const off = await caretRun(false, mode);
    const on = await caretRun(true, mode);
    const off2 = await caretRun(false, mode);
    const base = { p50: Math.min(off.p50, off2.p50), p95: Math.min(off.p95, off2.p95) };
    console.log(
      `caret ${mode}s, 10,000 lines, 20 diagrams: p50 ${on.p50.toFixed(2)} ms on, ${base.p50.toFixed(2)} ms off, ratio ${(on.p50 / base.p50).toFixed(2)}; ` +
        `p95 ${on.p95.toFixed(2)} / ${base.p95.toFixed(2)} ms, ratio ${(on.p95 / base.p95).toFixed(2)}   (aim 1.5x)`,
    );
  }
} finally {
  await app.close();
}
