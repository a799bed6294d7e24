// Spell checking's cost in the real web view, with it on beside off in the same run:
//  - keystroke to the next frame (p50/p95) in a 10,000-line English document with 20 words
//    on screen that the dictionary does not know, typed in bursts with pauses long enough
//    for a check to run (aim: on within 1.2x of off);
//  - the longest page-thread task around one keystroke and the check after it, the
//    suggestions included (aim: on within 1.5x of off);
//  - start-up to the end of the page's start with spell checking stored on beside off, the
//    same document opened from the command line (aim: within 1.1x).
// Also prints the start bundle's size. Figures and ratios only, no pass/fail.
// Usage: QUILLBOOK_BIN=build/quillbook node bench/spell.mjs [keys] [starts]
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "../tests/e2e/harness.mjs";
import { installKeyClock, percentile, sleep, startBundle, timedStart, typeKeys } from "./lib.mjs";

const KEYS = Number(process.argv[2] ?? 200);
const STARTS = Number(process.argv[3] ?? 7);
const LINES = 10_000;
const BURST = 20;
const PAUSE_MS = 800;
const PROBES = 8;

/** Words the English dictionary does not know, all put on screen around the typing line. */
const UNKNOWN = [
  "wireframe", "quillbook", "nspell", "mathlive", "katex", "esbuild", "vitest", "webview", "dockerfile", "kubectl",
  "tokenizer", "middleware", "frontend", "backend", "async", "websocket", "localhost", "changelog", "namespace", "codebase",
];

/** A deterministic English text of `LINES` lines, the unknown words on the lines around its middle. */
function benchText() {
  const words = (
    "the editor shows each line of text while the writer types notes and drafts for a book with many pages " +
    "small clear words make simple stories that readers follow from start to end"
  ).split(" ");
  let seed = 5;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const lines = [];
  for (let i = 0; i < LINES; i++) {
    const n = 6 + (next() % 9);
    const line = Array.from({ length: n }, () => words[next() % words.length]);
    const k = i - (LINES / 2 - 10);
    if (k >= 0 && k < UNKNOWN.length) line.splice(2, 0, UNKNOWN[k]);
    lines.push(i % 40 === 0 ? `## Part ${i / 40}` : line.join(" ") + ".");
  }
  return lines.join("\n");
}

/** Shows the text in a new document, caret at the end of the middle line, in the edit view. */
async function showText(app, text, spell) {
  await app.eval(
    async (t, on) => {
      const a = window.__qbApp;
      if (a.state.spell.enabled !== on) a.toggleSpellCheck();
      // One document at a time: every open tab adds to the cost of a key press.
      for (const doc of [...a.state.docs]) await a.closeDocument(doc.id, true);
      a.createDocument({ name: "bench.md", text: t });
      a.setViewMode("edit");
      const view = a.editor.view;
      const line = view.state.doc.line(Math.floor(view.state.doc.lines / 2));
      view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
      view.focus();
      await new Promise((r) => setTimeout(r, 300));
    },
    text,
    spell,
  );
}

/** Marks on screen once a check has run (0 with spell checking off). */
function visibleMarks(app) {
  return app.eval(() => document.querySelectorAll(".cm-editor .cm-lintRange-info").length);
}

/**
 * The longest stretch the page's thread was busy around one key press and the check (and
 * suggestions) after it: a message loop notes every gap between its turns.
 */
async function longestTask(app, waitMs) {
  await app.eval(() => {
    const probe = { last: performance.now(), max: 0, on: true };
    window.__qbProbe = probe;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const now = performance.now();
      probe.max = Math.max(probe.max, now - probe.last);
      probe.last = now;
      if (probe.on) channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
  });
  await app.page.keyboard.press("x");
  await sleep(waitMs);
  return app.eval(() => {
    window.__qbProbe.on = false;
    return window.__qbProbe.max;
  });
}

async function typingFigures(app, text, spell) {
  await showText(app, text, spell);
  if (spell) {
    // Let the first check run (the worker loads the dictionary) and its suggestions arrive.
    await app.page.keyboard.press("a");
    await sleep(3000);
  }
  await typeKeys(app, BURST);
  const times = await typeKeys(app, KEYS, { pauseEvery: BURST, pauseMs: PAUSE_MS });
  const marks = await visibleMarks(app);
  const tasks = [];
  for (let i = 0; i < PROBES; i++) tasks.push(await longestTask(app, 1500));
  return { frame: times.frame, marks, tasks };
}

/** One start until the page's start is complete; the profile in `home` is kept. */
const startOnce = (home, file) => timedStart(home, { args: [file] });

async function startupFigures(text) {
  const dir = mkdtempSync(join(tmpdir(), "qb-bench-spell-"));
  const file = join(dir, "notes.md");
  writeFileSync(file, text);
  const homes = {};
  try {
    for (const mode of ["off", "on"]) {
      homes[mode] = mkdtempSync(join(tmpdir(), `qb-bench-home-${mode}-`));
      const app = await startApp({ home: homes[mode] });
      await app.eval((on) => localStorage.setItem("quillbook.spellEnabled", on), mode);
      await app.close();
    }
    const times = { off: [], on: [] };
    // The first start of each profile is not counted; then they take turns.
    for (const mode of ["off", "on"]) await startOnce(homes[mode], file);
    for (let i = 0; i < STARTS; i++) for (const mode of ["off", "on"]) times[mode].push(await startOnce(homes[mode], file));
    return times;
  } finally {
    for (const home of Object.values(homes)) rmSync(home, { recursive: true, force: true });
    rmSync(dir, { recursive: true, force: true });
  }
}

const fmt = (x) => x.toFixed(1).padStart(7);
const text = benchText();
const app = await startApp();
let typing;
try {
  await app.eval(installKeyClock);
  // Off, on, off, on: a slow moment of the machine falls on both alike.
  const runs = { off: [], on: [] };
  for (const mode of ["off", "on", "off", "on"]) {
    process.stderr.write(`typing, spell checking ${mode}…\n`);
    runs[mode].push(await typingFigures(app, text, mode === "on"));
  }
  typing = runs;
} finally {
  await app.close();
}
process.stderr.write("start-up…\n");
const starts = await startupFigures(text);

const joined = (mode, key) => typing[mode].flatMap((r) => r[key]);
const frame = { off: joined("off", "frame"), on: joined("on", "frame") };
const task = { off: joined("off", "tasks"), on: joined("on", "tasks") };
const median = (xs) => percentile(xs, 50);
const bundle = startBundle();

console.log(`spell checking, ${LINES.toLocaleString("en")} lines, ${UNKNOWN.length} unknown words on screen, ${KEYS} keys x 2 per mode in bursts of ${BURST} with ${PAUSE_MS} ms pauses`);
console.log(`marks on screen with spell checking on: ${typing.on.map((r) => r.marks).join(", ")}`);
console.log("keystroke to next frame, ms:        p50     p95     max");
for (const mode of ["off", "on"]) console.log(`  spell checking ${mode.padEnd(3)}           ${fmt(percentile(frame[mode], 50))} ${fmt(percentile(frame[mode], 95))} ${fmt(Math.max(...frame[mode]))}`);
console.log(`  ratio p95 on/off: ${(percentile(frame.on, 95) / percentile(frame.off, 95)).toFixed(2)}x (aim: within 1.2x)`);
console.log("longest page-thread task around a key press and its check, ms:  median     max");
for (const mode of ["off", "on"]) console.log(`  spell checking ${mode.padEnd(3)}                                  ${fmt(median(task[mode]))} ${fmt(Math.max(...task[mode]))}`);
console.log(`  ratio max on/off: ${(Math.max(...task.on) / Math.max(...task.off)).toFixed(2)}x (aim: within 1.5x)`);
console.log(`start-up to page ready (${STARTS} starts each, a 10,000-line file on the command line), median ms:`);
console.log(`  spell checking stored off ${fmt(median(starts.off))}`);
console.log(`  spell checking stored on  ${fmt(median(starts.on))}`);
console.log(`  ratio on/off: ${(median(starts.on) / median(starts.off)).toFixed(2)}x (aim: within 1.1x)`);
console.log(
  `start bundle: ${bundle.entry} ${(bundle.entryBytes / 1024).toFixed(1)} KiB; with its ${bundle.chunks - 1} static chunks ` +
    `${(bundle.scriptBytes / 1024).toFixed(1)} KiB of script, ${(bundle.styleBytes / 1024).toFixed(1)} KiB of style`,
);
