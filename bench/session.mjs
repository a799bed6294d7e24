// The session and the looks in the real program, each beside a baseline measured in the same run:
//  1. keystroke to next frame (p95) in an untitled 1 Mi-character document, the session snapshot
//     saving as usual beside the snapshot switched off (aim: within 1.1x);
//  2. start to the end of the page's start-up while restoring 20 tabs (10 files and 10 untitled
//     documents of 100 KB each) beside a start with one new document (aim: within 1.3x);
//  3. start to a restored Chinese document shown in its font, "wenkai" beside "default" (the
//     system's choice) (aim: within 1.5x); once as this machine is (the page takes the system's
//     installed copy of WenKai when there is one) and once with the system's fonts hidden but
//     DejaVu, so that the built-in file is what loads.
// Figures and ratios only, no pass/fail.
// Usage: QUILLBOOK_BIN=build/quillbook node bench/session.mjs [keys] [starts]
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "../tests/e2e/harness.mjs";
import { installKeyClock, percentile as pct, sleep, timedStart as startToReady, typeKeys } from "./lib.mjs";

const KEYS = Number(process.argv[2] ?? 200);
const STARTS = Number(process.argv[3] ?? 7);
const median = (xs) => pct(xs, 50);

/**
 * A deterministic text of about `chars` characters: words and line breaks, and with `cjk` some
 * Chinese too. The start-up figures use Latin text: Chinese text makes the page load its
 * Chinese face, whose cost the third figure shows on its own.
 */
function sampleText(chars, seed = 3, cjk = false) {
  const words = ["session", "snapshot", "quill", "book", "draft", "note", "editor", ...(cjk ? ["字", "文本", "保存"] : ["words", "text", "line"])];
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed);
  let text = "";
  while (text.length < chars) {
    const n = 4 + (rnd() % 10);
    text += Array.from({ length: n }, () => words[rnd() % words.length]).join(" ") + "\n";
  }
  return text.slice(0, chars);
}

// --- 1. keystrokes ---------------------------------------------------------------------------

/** Keydown to the next animation frame of `count` keys; keys land anywhere in a frame, and now and then while a snapshot is written. */
async function keyTimes(app, count, seed) {
  return (await typeKeys(app, count, { seed, jitter: 23 })).raf;
}

async function keystrokes() {
  const app = await startApp();
  try {
    await app.eval(installKeyClock);
    await app.eval((text) => {
      const qb = window.__qbApp;
      qb.setDocumentText(text);
      const view = qb.editor.view;
      view.dispatch({ selection: { anchor: Math.floor(view.state.doc.length / 2) }, scrollIntoView: true });
      view.focus();
      // The snapshot off: the App's own schedule does nothing; "on" puts it back.
      const schedule = qb.scheduleSessionSave;
      window.__qbSnapshots = (on) => {
        qb.scheduleSessionSave = on ? schedule : () => {};
      };
    }, sampleText(1_048_576, 3, true));
    await keyTimes(app, 30, 5);
    const on = [];
    const off = [];
    // Alternating blocks, so that a busy moment of the machine falls on both alike.
    for (let round = 0; round < 4; round++) {
      for (const [state, list] of [[true, on], [false, off]]) {
        await app.eval((s) => window.__qbSnapshots(s), state);
        await sleep(1500);
        list.push(...(await keyTimes(app, Math.ceil(KEYS / 4), 17 + round)));
      }
    }
    const written = await app.eval(() => window.__qbApp.state.docs[0].text.length);
    return { on, off, written };
  } finally {
    await app.close();
  }
}

// --- 2 and 3. starts -------------------------------------------------------------------------

/** Process start to the end of the page's start-up and, with `fonts`, to every font loaded and a frame. */
function timedStart(home, fonts = false, env = {}) {
  return startToReady(home, {
    env,
    inPage: async (page, elapsed) => {
      let shown = null;
      if (fonts) {
        shown = await page.evaluate(async () => {
          await document.fonts.ready;
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          return [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family);
        });
      }
      const ms = elapsed();
      const tabs = await page.evaluate(() => window.__qbApp.state.docs.length);
      return { ms, tabs, shown };
    },
  });
}

/** A profile prepared by the page: `prepare` runs in it, then the program quits and keeps its session. */
async function profile(prepare, arg) {
  const home = mkdtempSync(join(tmpdir(), "qb-bench-session-"));
  const app = await startApp({ home });
  await app.eval(prepare, arg);
  // The snapshot of the new tabs is written 1.2 s after the last change, and once more at the quit.
  await sleep(2500);
  await app.close();
  return home;
}

async function starts() {
  const dir = mkdtempSync(join(tmpdir(), "qb-bench-files-"));
  const homes = [];
  try {
    const paths = [];
    for (let i = 0; i < 10; i++) {
      const path = join(dir, `file-${i}.md`);
      writeFileSync(path, sampleText(100_000, 40 + i));
      paths.push(path);
    }
    const twenty = await profile(
      async ({ paths, texts }) => {
        const qb = window.__qbApp;
        // The start's own untitled document is the first of the ten.
        qb.setDocumentText(texts[0]);
        for (const p of paths) await qb.openPath(p);
        for (const t of texts.slice(1)) qb.createDocument({ text: t });
      },
      { paths, texts: Array.from({ length: 10 }, (_, i) => sampleText(100_000, 90 + i)) },
    );
    // Closing the last tab stores the empty snapshot: the next start opens one new document.
    const single = await profile(() => void setTimeout(() => window.__qbApp.closeDoc(window.__qbApp.state.docs[0].id), 0));
    const chinese = "中文文档的字体：霞鹜文楷与系统字体。".repeat(200);
    const wenkai = await profile((text) => window.__qbApp.setDocumentText(text), chinese);
    const plain = await profile(
      (text) => {
        window.__qbApp.setDocumentText(text);
        window.__qbApp.setCjkFont("default");
      },
      chinese,
    );
    homes.push(twenty, single, wenkai, plain);
    // Fontconfig that knows only DejaVu: no installed copy of WenKai for the page to take.
    const fontDir = mkdtempSync(join(tmpdir(), "qb-bench-fonts-"));
    homes.push(fontDir);
    writeFileSync(
      join(fontDir, "fonts.conf"),
      `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>${fontDir}/cache</cachedir></fontconfig>\n`,
    );
    const hidden = { FONTCONFIG_FILE: join(fontDir, "fonts.conf") };

    const series = { twenty: [], single: [], wenkai: [], plain: [], wenkaiFile: [], plainFile: [] };
    const seen = {};
    for (let i = 0; i < STARTS; i++) {
      for (const [name, home, fonts, env] of [
        ["twenty", twenty, false, {}],
        ["single", single, false, {}],
        ["wenkai", wenkai, true, {}],
        ["plain", plain, true, {}],
        ["wenkaiFile", wenkai, true, hidden],
        ["plainFile", plain, true, hidden],
      ]) {
        const r = await timedStart(home, fonts, env);
        series[name].push(r.ms);
        seen[name] = r;
      }
    }
    return { series, seen };
  } finally {
    for (const home of homes) rmSync(home, { recursive: true, force: true });
    rmSync(dir, { recursive: true, force: true });
  }
}

const keys = await keystrokes();
const { series, seen } = await starts();
const f = (x) => x.toFixed(1);
console.log(`1. keystroke to next frame, untitled document of ${keys.written.toLocaleString("en")} characters, ${keys.on.length} + ${keys.off.length} keys`);
console.log(`   snapshots saving: p50 ${f(median(keys.on))} ms, p95 ${f(pct(keys.on, 95))} ms`);
console.log(`   snapshots off:    p50 ${f(median(keys.off))} ms, p95 ${f(pct(keys.off, 95))} ms`);
console.log(`   ratio p95: ${(pct(keys.on, 95) / pct(keys.off, 95)).toFixed(2)}x (aim: within 1.1x)`);
console.log(`2. start restoring ${seen.twenty.tabs} tabs: median ${f(median(series.twenty))} ms; one new document (${seen.single.tabs} tab): median ${f(median(series.single))} ms over ${STARTS} starts`);
console.log(`   ratio: ${(median(series.twenty) / median(series.single)).toFixed(2)}x (aim: within 1.3x)`);
console.log(`3. start to a restored Chinese document in its font: "wenkai" median ${f(median(series.wenkai))} ms (faces loaded: ${seen.wenkai.shown.join(", ") || "none"}); "default" median ${f(median(series.plain))} ms`);
console.log(`   ratio: ${(median(series.wenkai) / median(series.plain)).toFixed(2)}x (aim: within 1.5x)`);
console.log(`   without an installed copy (the built-in file loads): "wenkai" median ${f(median(series.wenkaiFile))} ms, "default" median ${f(median(series.plainFile))} ms`);
console.log(`   ratio: ${(median(series.wenkaiFile) / median(series.plainFile)).toFixed(2)}x`);
