// Preview update time in the real web view with a 10,000-line Markdown document: from the
// moment the render delay ends (the timer's callback) to the updated preview on screen (its
// blocks in place, the next animation frame, and the end of that frame), p50/p95 over many
// edits. The preview renders in a worker, so the page's own thread only sends the text and puts
// the changed blocks in place. Beside it, in the same page and run, markdown-it alone (same
// options, no math, no line attributes) turning the same text into HTML, and the preview's HTML
// parsed and laid out on its own. Then keystroke latency while the preview renders at every
// pause in typing, beside the same typing with the preview off. Figures only, no pass/fail.
// Usage: QUILLBOOK_BIN=build/quillbook node bench/preview-update.mjs [edits]
import { bundleForPage, installKeyClock, percentile, typeKeys } from "./lib.mjs";
import { startApp } from "../tests/e2e/harness.mjs";

const EDITS = Number(process.argv[2] ?? 40);
const WARMUP = 5;
const LINES = 10_000;
/** Keys typed in each of the two typing runs of each view. */
const TYPED_KEYS = 120;

// The baseline's markdown-it, bundled on its own: the page's bundle does not export it.
function baselineBundle() {
  return bundleForPage(`
        import markdownIt from "markdown-it";
        window.__qbBenchMd = markdownIt("default", { html: false, linkify: true, breaks: true, typographer: false });`);
}

/** A deterministic Markdown document of about `LINES` lines: prose, headings, lists, code, tables and formulas. */
function benchText() {
  const words = ["lorem", "ipsum", "dolor", "sit", "amet", "preview", "outline", "quill", "book", "note", "draft", "scroll"];
  let seed = 11;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const sentence = (n) => Array.from({ length: n }, () => words[next() % words.length]).join(" ");
  const out = [];
  for (let s = 0; out.length < LINES; s++) {
    out.push(`## Section ${s}`, "");
    out.push(`${sentence(14)} with **bold** and \`code\` and $x_${s % 50}^2$,`, sentence(12) + ".", sentence(9) + " https://example.org/" + s, "");
    out.push(`- ${sentence(5)}`, `- ${sentence(6)}`, `  - ${sentence(4)}`, "");
    if (s % 3 === 0) out.push("```js", `function f${s}(a) {`, `  return a * ${s}; // note`, "}", "```", "");
    if (s % 4 === 1) out.push("| a | b |", "|---|---|", `| ${s} | ${sentence(2)} |`, `| ${s + 1} | ${sentence(3)} |`, "");
    if (s % 5 === 2) out.push("$$", `\\sum_{i=1}^{${s}} i^2 = \\frac{n(n+1)(2n+1)}{6}`, "$$", "");
    out.push(`> ${sentence(10)}`, "");
  }
  return out.slice(0, LINES).join("\n");
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const row = (name, values) =>
  console.log(`${name.padEnd(52)} p50 ${quantile(values, 0.5).toFixed(1).padStart(7)} ms   p95 ${quantile(values, 0.95).toFixed(1).padStart(7)} ms`);

const app = await startApp();
try {
  await app.page.evaluate(await baselineBundle());
  const text = benchText();
  const setup = await app.eval(async (t) => {
    const a = window.__qbApp;
    a.createDocument({ name: "bench.md", text: t });
    a.active().viewMode = "split";
    document.getElementById("panes").dataset.view = "split";
    // A render that replaces the whole content, as the first one does.
    a.previewKey = null;
    document.getElementById("preview").replaceChildren();
    const started = performance.now();
    a.flushPreviewRender();
    await a.previewSettled();
    const inPlace = performance.now() - started;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return { firstRender: inPlace, onScreen: performance.now() - started, lines: t.split("\n").length, blocks: a.previewAnchors.length };
  }, text);
  console.log(
    `document: ${setup.lines} lines, ${setup.blocks} preview blocks; a render of the whole content: ` +
      `in place ${setup.firstRender.toFixed(1)} ms, on screen ${setup.onScreen.toFixed(1)} ms`,
  );

  const measure = (mode) => app.eval(
    async (edits, warmup, mode) => {
      const a = window.__qbApp;
      const doc = a.active();
      const md = window.__qbBenchMd;
      const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
      // A task queued from inside the frame callback runs once that frame has been produced.
      const afterFrame = () =>
        new Promise((r) =>
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => r(performance.now());
            channel.port2.postMessage(0);
          }),
        );
      const lines = doc.text.split("\n");
      const out = { sent: [], render: [], nextFrame: [], frameDone: [], baseline: [] };
      for (let i = 0; i < warmup + edits; i++) {
        const at = Math.floor(lines.length / 2) + (i % 7) * 3;
        if (mode === "type") {
          // One keystroke's worth of change in the middle of the document.
          lines[at] = lines[at] + (i % 2 ? "x" : "");
          lines[at + 1] = i % 2 ? lines[at + 1] : lines[at + 1] + "y";
        } else if (i % 2 === 0) {
          // Enter in the middle of a paragraph: every later block moves down a line.
          lines.splice(at, 0, "");
        } else {
          lines.splice(Math.floor(lines.length / 2) + ((i - 1) % 7) * 3, 1);
        }
        doc.text = lines.join("\n");
        await frame();
        const timing = await new Promise((resolve) => {
          // The preview's own delay, with the render its timer runs.
          setTimeout(async () => {
            const start = performance.now();
            a.renderPreview();
            const sent = performance.now();
            await a.previewSettled();
            const rendered = performance.now();
            const [next, done] = await Promise.all([frame(), afterFrame()]);
            resolve({ sent: sent - start, render: rendered - start, nextFrame: next - start, frameDone: done - start });
          }, 130);
        });
        await frame();
        const b0 = performance.now();
        md.render(doc.text);
        const b1 = performance.now();
        if (i < warmup) continue;
        out.sent.push(timing.sent);
        out.render.push(timing.render);
        out.nextFrame.push(timing.nextFrame);
        out.frameDone.push(timing.frameDone);
        out.baseline.push(b1 - b0);
      }
      return out;
    },
    EDITS,
    WARMUP,
    mode,
  );
  const results = await measure("type");
  const enter = await measure("enter");

  // Context: the DOM part of a render on its own, the same HTML parsed into the preview and laid out.
  const domLayout = await app.eval(async () => {
    const preview = document.getElementById("preview");
    const html = preview.innerHTML;
    const times = [];
    for (let i = 0; i < 10; i++) {
      await new Promise((r) => requestAnimationFrame(r));
      const t0 = performance.now();
      preview.innerHTML = html;
      void preview.scrollHeight;
      times.push(performance.now() - t0);
    }
    return times;
  });

  // Typing with a pause after every few keys: the preview renders at each pause, and the next
  // keys land while it does. Beside it the same typing with the preview shown but its renders
  // switched off, and in the edit view, where the preview is collapsed.
  await app.eval(installKeyClock);
  const typing = async (kind) => {
    await app.eval((k) => {
      const a = window.__qbApp;
      a.__qbBenchSchedule ??= a.schedulePreviewRender.bind(a);
      a.schedulePreviewRender = k === "frozen" ? () => {} : a.__qbBenchSchedule;
      a.setViewMode(k === "edit" ? "edit" : "split");
      const editor = a.editor.view;
      const line = editor.state.doc.line(Math.floor(editor.state.doc.lines / 2));
      editor.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
      editor.focus();
    }, kind);
    // The editor lays the document out anew in its new width first.
    await new Promise((r) => setTimeout(r, 1000));
    return typeKeys(app, TYPED_KEYS, { pauseEvery: 4, pauseMs: 145 });
  };
  const keys = { split: [], frozen: [], edit: [] };
  // Interleaved, so that a busy moment of the machine affects all alike.
  for (let round = 0; round < 2; round++) {
    for (const kind of ["split", "frozen", "edit"]) keys[kind].push(...(await typing(kind)).frame);
  }
  await app.eval(() => {
    const a = window.__qbApp;
    a.schedulePreviewRender = a.__qbBenchSchedule;
  });

  const ratioRow = (name, a, b, aim) =>
    console.log(`${name.padEnd(60)} ${a.toFixed(1).padStart(7)} ms beside ${b.toFixed(1).padStart(7)} ms: ${(a / b).toFixed(2)}x (aim ${aim})`);
  console.log(`${EDITS} edits of a ${LINES}-line document (after ${WARMUP} warm-up edits), typing in a line:`);
  row("preview: delay end -> text sent to the worker", results.sent);
  row("preview: delay end -> changed blocks in place", results.render);
  row("preview: delay end -> next frame", results.nextFrame);
  row("preview: delay end -> that frame produced", results.frameDone);
  row("baseline: markdown-it alone, same text", results.baseline);
  console.log("line breaks added and removed in the middle (later blocks shift):");
  row("preview: delay end -> changed blocks in place", enter.render);
  row("preview: delay end -> next frame", enter.nextFrame);
  row("preview: delay end -> that frame produced", enter.frameDone);
  row("baseline: markdown-it alone, same text", enter.baseline);
  row("context: its HTML parsed and laid out alone", domLayout);
  console.log(`keystroke -> frame end while the preview renders at every pause (${keys.split.length} keys each):`);
  row("typing, preview shown and rendering (split view)", keys.split);
  row("typing, preview shown, its renders off (split view)", keys.frozen);
  row("context: typing in the edit view (preview collapsed)", keys.edit);
  console.log("figures beside their baselines, same run:");
  const q = quantile;
  ratioRow("delay end -> frame produced p50 / markdown-it alone p50", q(results.frameDone, 0.5), q(results.baseline, 0.5), "<= 1.2x");
  ratioRow("delay end -> frame produced p95 / markdown-it alone p95", q(results.frameDone, 0.95), q(results.baseline, 0.95), "<= 1.2x");
  ratioRow("with shifting blocks, p50 / markdown-it alone p50", q(enter.frameDone, 0.5), q(enter.baseline, 0.5), "<= 1.2x");
  ratioRow("typing while the preview renders, p95 / its renders off p95", percentile(keys.split, 95), percentile(keys.frozen, 95), "<= 1.1x");
  ratioRow("typing while the preview renders, p50 / its renders off p50", percentile(keys.split, 50), percentile(keys.frozen, 50), "<= 1.1x");
} finally {
  await app.close();
}
