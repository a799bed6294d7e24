// Keystroke latency in the real web view with a 100,000-line document: the time from a key
// press to the change being handled, to the next frame (the requestAnimationFrame after the
// input event) and to the end of that frame, p50/p95 over many keystrokes. Beside it, in the same page and run, bare CodeMirror
// views (minimal setup) holding the same document, and the per-keystroke pieces of the editor
// host timed on their own. Figures only, no pass/fail.
// Usage: QUILLBOOK_BIN=build/quillbook node bench/keystroke.mjs [keys]
import { bundleForPage, installKeyClock, percentile as pct, typeKeys } from "./lib.mjs";

const fmt = (x) => (x === undefined || !Number.isFinite(x) ? "     -" : x.toFixed(1).padStart(6));
import { startApp } from "../tests/e2e/harness.mjs";

const KEYS = Number(process.argv[2] ?? 300);
const WARMUP = 20;
const LINES = 100_000;
/** The size of each of the two files open in other tabs. */
const BIG_FILE_BYTES = 10_000_000;

// The baseline's CodeMirror, bundled on its own: the page's bundle does not export it.
function baselineBundle() {
  return bundleForPage(`
        import { EditorView, minimalSetup } from "codemirror";
        import { EditorState } from "@codemirror/state";
        window.__qbBenchCm = { EditorView, EditorState, minimalSetup };`);
}

/** A deterministic 100,000-line Markdown-ish text: prose of varying length, some headings, lists and long lines. */
function benchText() {
  const words = ["lorem", "ipsum", "dolor", "sit", "amet", "editor", "frame", "quill", "book", "text", "note", "draft"];
  let seed = 7;
  const rnd = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
  const lines = [];
  for (let i = 0; i < LINES; i++) {
    const kind = i % 50;
    const n = kind === 25 ? 60 : 3 + rnd(12);
    const prose = Array.from({ length: n }, () => words[rnd(words.length)]).join(" ");
    lines.push(kind === 0 ? `## Section ${i / 50}` : kind % 7 === 3 ? `- ${prose}` : kind === 49 ? "" : prose);
  }
  return lines.join("\n");
}

// Each candidate view sits exactly over the App's editor, so all have the same size.
function setupView(k) {
  const old = document.getElementById("qb-bench-view");
  old?.remove();
  const box = document.getElementById("editor").getBoundingClientRect();
  const el = document.createElement("div");
  el.id = "qb-bench-view";
  Object.assign(el.style, {
    position: "fixed",
    left: `${box.left}px`,
    top: `${box.top}px`,
    width: `${box.width}px`,
    height: `${box.height}px`,
    zIndex: 10000,
    background: "white",
  });
  document.body.append(el);
  const text = window.__qbBenchText;
  let view;
  window.__qbCost = { change: [], overlay: [] };
  if (k === "bare" || k === "bare-wrap") {
    const { EditorView, EditorState, minimalSetup } = window.__qbBenchCm;
    const extensions = [minimalSetup, EditorView.theme({ "&": { height: "100%" } })];
    if (k === "bare-wrap") extensions.push(EditorView.lineWrapping);
    view = new EditorView({ parent: el, state: EditorState.create({ doc: text, extensions }) });
    window.__qbBenchDestroy = () => view.destroy();
  } else {
    // The page's own EditorHost class, with hooks that do nothing.
    const Host = window.__qbApp.editor.constructor;
    const host = new Host(el, { onChange() {}, onCursor() {} });
    host.setValue(text);
    if (k === "host-markdown") void host.setDocLanguage("markdown", "bench.md");
    const measureOverlay = host.overlay.measure.bind(host.overlay);
    host.overlay.measure = () => {
      const t = performance.now();
      const marks = measureOverlay();
      window.__qbCost.overlay.push(performance.now() - t);
      return marks;
    };
    view = host.view;
    window.__qbBenchDestroy = () => host.destroy();
  }
  const line = view.state.doc.line(Math.floor(view.state.doc.lines / 2));
  view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
  view.focus();
}

/**
 * Makes a new tab of the App the active one and types into it from the next key on: `name`
 * null gives an untitled document; `big` puts the 100,000 lines in it, else five short lines.
 * In the edit view, so the preview (which renders only 130 ms after typing stops) stays out
 * of it. Times the App's change hook and the wrap-hyphen overlay from now on.
 */
function prepareAppDocument(name, big) {
  const a = window.__qbApp;
  a.createDocument({ name, text: "" });
  a.setDocumentText(big ? window.__qbBenchText : "# Notes\n\nA first line.\nA second line.\nThe end.");
  // After the text: an untitled document's mode, and with it its view, follows the text.
  a.setViewMode?.("edit");
  window.__qbCost = { change: [], overlay: [] };
  if (!a.__qbBenchWrapped) {
    a.__qbBenchWrapped = true;
    const onTextChange = a.onTextChange.bind(a);
    a.onTextChange = (...args) => {
      const t = performance.now();
      onTextChange(...args);
      window.__qbCost.change.push(performance.now() - t);
    };
    const measureOverlay = a.editor.overlay.measure.bind(a.editor.overlay);
    a.editor.overlay.measure = () => {
      const t = performance.now();
      const marks = measureOverlay();
      window.__qbCost.overlay.push(performance.now() - t);
      return marks;
    };
  }
  const view = a.editor.view;
  const line = view.state.doc.line(Math.ceil(view.state.doc.lines / 2));
  view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
  view.focus();
}

async function main() {
  const app = await startApp();
  try {
    await app.page.evaluate(await baselineBundle());
    await app.eval(installKeyClock);
    await app.eval((text) => {
      window.__qbBenchText = text;
    }, benchText());

    // The whole-text copy that the change hook hands on, after a one-character edit: CodeMirror's
    // own join of all lines against the host's, which joins only the changed subtrees again.
    const pieces = await app.eval(() => {
      const editor = window.__qbApp.editor;
      editor.setValue(window.__qbBenchText);
      const view = editor.view;
      // Each run takes a new version of the shown document, whose text no one has asked for yet.
      editor.getValue();
      const median = (run) => {
        const times = [];
        for (let i = 0; i < 31; i++) {
          const next = view.state.update({ changes: { from: 2_000_000 + i, insert: "x" } }).state;
          const t = performance.now();
          run(next);
          times.push(performance.now() - t);
        }
        return times.sort((a, b) => a - b)[15];
      };
      const getValue = Object.getPrototypeOf(editor).getValue;
      const figures = {
        chars: view.state.doc.length,
        toString: median((state) => state.doc.toString()),
        getValue: median((state) => getValue.call({ view: { state } })),
      };
      editor.setValue("");
      return figures;
    });

    const results = [];
    for (const kind of ["bare", "bare-wrap", "host", "host-keep", "host-markdown"]) {
      process.stderr.write(`${kind}…\n`);
      await app.eval(setupView, kind);
      await typeKeys(app, WARMUP);
      const times = await typeKeys(app, KEYS);
      const extra = await app.eval(() => {
        const cost = window.__qbCost;
        window.__qbBenchDestroy();
        document.getElementById("qb-bench-view")?.remove();
        return cost;
      });
      results.push({ name: kind, ...times, extra });
    }

    // The App's own editor: every hook of the page runs (document record, auto mode, bars).
    // "untitled" is the same text without a name: its mode follows the text.
    for (const name of ["bench.txt", "bench.md", null]) {
      process.stderr.write(`app ${name ?? "untitled"}…\n`);
      await app.eval(prepareAppDocument, name, true);
      await typeKeys(app, WARMUP);
      const times = await typeKeys(app, KEYS);
      const extra = await app.eval(() => window.__qbCost);
      results.push({ name: `app ${name ?? "untitled"}`, ...times, extra });
    }

    // Typing in a five-line document, alone and with two 10 MB files open in other tabs
    // (opened as files are: their text equals what was read). Alone, again, and with, again,
    // so that a busy moment of the machine affects both alike.
    const small = async (label) => {
      await app.eval(prepareAppDocument, "small.md", false);
      // Only the big files stay beside it: the long documents of the rows above go.
      await app.eval(async () => {
        const a = window.__qbApp;
        for (const doc of a.state.docs.filter((d) => d.id !== a.state.activeId && !d.name.startsWith("big-"))) {
          await a.removeDoc(a.state.docs.indexOf(doc), false);
        }
      });
      await typeKeys(app, WARMUP);
      const times = await typeKeys(app, KEYS / 2);
      const extra = await app.eval(() => window.__qbCost);
      return { name: label, ...times, extra };
    };
    const merge = (a, b) => ({
      name: a.name,
      text: [...a.text, ...b.text],
      raf: [...a.raf, ...b.raf],
      frame: [...a.frame, ...b.frame],
      extra: { change: [...a.extra.change, ...b.extra.change], overlay: [...a.extra.overlay, ...b.extra.overlay] },
    });
    process.stderr.write("five lines, other tabs…\n");
    const closeBig = () => app.eval(async () => {
      const a = window.__qbApp;
      for (const doc of a.state.docs.filter((d) => d.name.startsWith("big-"))) await a.removeDoc(a.state.docs.indexOf(doc), false);
    });
    const openBig = () => app.eval(async (size) => {
      const a = window.__qbApp;
      const line = "lorem ipsum dolor sit amet, a line of an ordinary long text file with some words\n";
      const bytes = new TextEncoder().encode(line.repeat(Math.ceil(size / line.length)));
      for (const n of [1, 2]) await a.openBytes({ path: `/nonexistent/big-${n}.txt`, name: `big-${n}.txt` }, bytes);
    }, BIG_FILE_BYTES);
    const alone1 = await small("app 5 lines, alone");
    await openBig();
    const with1 = await small("app 5 lines, 2 x 10 MB tabs");
    await closeBig();
    const alone2 = await small("app 5 lines, alone");
    await openBig();
    const with2 = await small("app 5 lines, 2 x 10 MB tabs");
    await closeBig();
    results.push(merge(alone1, alone2), merge(with1, with2));

    const ua = await app.eval(() => navigator.userAgent.match(/Chrome\/[\d.]+/)?.[0] ?? navigator.userAgent);
    console.log(`keystroke latency, ${LINES.toLocaleString("en")} lines (${pieces.chars.toLocaleString("en")} chars), ${KEYS} keys after ${WARMUP} warm-up, ${ua}, QPA ${process.env.QB_E2E_QPA ?? "offscreen"}`);
    console.log("ms from keydown to:  text handled p50   p95 | next rAF p50   p95   max | frame end p50   p95   max");
    const cols = (xs) => `${fmt(pct(xs, 50))}${fmt(pct(xs, 95))}`;
    for (const r of results) {
      console.log(
        `${r.name.padEnd(28)}${cols(r.text)} |    ${cols(r.raf)}${fmt(Math.max(...r.raf))} |` +
          `     ${cols(r.frame)}${fmt(Math.max(...r.frame))}`,
      );
    }
    console.log("\nper keystroke, ms:   wrap-hyphen measure p50   p95 | App onTextChange p50   p95");
    for (const r of results) {
      const { overlay = [], change = [] } = r.extra ?? {};
      if (!overlay.length && !change.length) continue;
      console.log(`${r.name.padEnd(28)}       ${cols(overlay)} |            ${cols(change)}`);
    }
    // The page's clock is coarsened to 0.1 ms.
    const ms = (x) => (x < 0.1 ? "< 0.1 ms" : `${x.toFixed(2)} ms`);
    console.log(
      `whole text after a one-character edit (medians of 31): doc.toString() ${ms(pieces.toString)}, ` +
        `the host's getValue() ${ms(pieces.getValue)}`,
    );
    const byName = (n) => results.find((r) => r.name === n);
    const ratio = (name, a, b, pick, aim) => {
      const x = pick(a);
      const y = pick(b);
      console.log(`${name.padEnd(64)} ${fmt(x)} ms beside ${fmt(y)} ms: ${(x / y).toFixed(2)}x (aim ${aim})`);
    };
    const frame95 = (r) => pct(r.frame, 95);
    console.log("\nfigures beside their baselines, same run:");
    ratio("keystroke -> frame end p95, app bench.md / bare", byName("app bench.md"), byName("bare"), frame95, "<= 1.15x");
    ratio("keystroke -> frame end p95, app bench.txt / bare", byName("app bench.txt"), byName("bare"), frame95, "<= 1.15x");
    ratio("5 lines, frame end p95, with 2 x 10 MB tabs / alone", byName("app 5 lines, 2 x 10 MB tabs"), byName("app 5 lines, alone"), frame95, "<= 1.1x");
    ratio("untitled 100,000 lines, frame end p95 / the same as .txt", byName("app untitled"), byName("app bench.txt"), frame95, "<= 1.1x");
    ratio("untitled 100,000 lines, change hook p50 / the same as .txt", byName("app untitled"), byName("app bench.txt"), (r) => pct(r.extra.change, 50), "<= 1.1x");
    ratio("untitled 100,000 lines, change hook p95 / the same as .txt", byName("app untitled"), byName("app bench.txt"), (r) => pct(r.extra.change, 95), "<= 1.1x");
    console.log(
      "bare: CodeMirror with minimalSetup; bare-wrap: the same with line wrapping; host: EditorHost with " +
        "hooks that do nothing; host-keep: its change hook keeps the text; app: the page's editor with all of the App's hooks",
    );
  } finally {
    await app.close();
  }
}

await main();
