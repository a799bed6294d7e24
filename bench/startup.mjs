// Start-up time: process start to the end of the page's start-up, median of several runs,
// beside a bare Qt web view loading a trivial page from the same kind of origin, measured the
// same way in the same run. Each start is also split at the page's navigation: the native part
// (process start → navigation) and the page's (navigation → its "page-ready" mark). The start
// bundle's size is what the program's page names to load before it runs: its module script,
// every chunk preloaded with it, and its style sheets. Usage: node bench/startup.mjs [runs]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { connectToPage, sleep } from "./lib.mjs";
import { freePort, passFirstStart } from "../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 7);
const APP = resolve(process.env.QUILLBOOK_BIN ?? "build/quillbook");
const BASELINE = resolve(process.env.QUILLBOOK_BASELINE_BIN ?? join(APP, "..", "bench_webview_baseline"));
// The built page the program embeds (web/build.mjs writes it there).
const DIST = resolve(process.env.QUILLBOOK_DIST ?? join(import.meta.dirname, "..", "dist"));

/**
 * One start, timed to the end of the page's start-up. The first start of a profile is not
 * counted: the program's page agrees to the privacy policy and leaves the welcome as a user
 * would, and the program then quits on its own, so that the profile keeps what it stored.
 */
async function once(bin, home, first = false) {
  const port = await freePort();
  const started = performance.now();
  const startedEpoch = Date.now();
  const child = spawn(bin, [], {
    env: {
      PATH: process.env.PATH,
      HOME: home,
      QT_QPA_PLATFORM: process.env.QB_BENCH_QPA ?? "offscreen",
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    },
    stdio: "ignore",
  });
  try {
    const { browser, page } = await connectToPage(port);
    if (first && bin === APP) await passFirstStart(page);
    else await page.waitForFunction(() => document.documentElement.dataset.qbReady === "1", { polling: 10, timeout: 60000 });
    const ms = performance.now() - started;
    const split = await page.evaluate(() => ({
      origin: performance.timeOrigin,
      ready: performance.getEntriesByName("page-ready")[0]?.startTime ?? NaN,
    }));
    if (bin === APP && startBundle === null) startBundle = measureStartBundle(await page.evaluate(startBundleFiles));
    await browser.disconnect();
    return { ms, native: split.origin - startedEpoch, page: split.ready };
  } finally {
    const exited =
      child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((r) => child.once("exit", r));
    if (first) {
      // A quit that writes the web profile out; a kill would lose what the first start stored.
      child.kill("SIGTERM");
      await Promise.race([exited, sleep(10000)]);
    }
    child.kill("SIGKILL");
    await exited;
  }
}

let startBundle = null;

/** In the page: the scripts and style sheets its document names, as paths under its origin. */
function startBundleFiles() {
  const path = (url) => new URL(url).pathname.replace(/^\//, "");
  return [
    ...[...document.querySelectorAll('script[type="module"][src]')].map((s) => ["script", path(s.src)]),
    ...[...document.querySelectorAll('link[rel="modulepreload"]')].map((l) => ["script", path(l.href)]),
    ...[...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => ["style", path(l.href)]),
  ];
}

/** Their sizes, read from the built page that the program embeds. */
function measureStartBundle(files) {
  const sizes = { script: 0, style: 0, files: files.length };
  for (const [kind, file] of files) sizes[kind] += statSync(join(DIST, file)).size;
  return sizes;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function series(bin) {
  const home = mkdtempSync(join(tmpdir(), "qb-bench-"));
  try {
    await once(bin, home, true); // first start creates the profile; not counted
    const times = [];
    for (let i = 0; i < runs; i++) times.push(await once(bin, home));
    return times;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const base = [];
const app = [];
// Interleaved, so that a busy moment of the machine affects both alike.
for (let round = 0; round < 2; round++) {
  base.push(...(await series(BASELINE)));
  app.push(...(await series(APP)));
}
const b = median(base.map((r) => r.ms));
const a = median(app.map((r) => r.ms));
const parts = (rs) =>
  `native ${median(rs.map((r) => r.native)).toFixed(0)} ms + page ${median(rs.map((r) => r.page)).toFixed(0)} ms (medians)`;
console.log(`baseline (bare web view): median ${b.toFixed(0)} ms over ${base.length} runs; ${parts(base)}`);
console.log(`quillbook:                median ${a.toFixed(0)} ms over ${app.length} runs; ${parts(app)}`);
console.log(`ratio: ${(a / b).toFixed(2)}x (aim: within 1.3x)`);
if (startBundle) {
  const kb = (n) => (n / 1024).toFixed(0);
  console.log(
    `start bundle: ${kb(startBundle.script + startBundle.style)} KiB in ${startBundle.files} files ` +
      `(scripts ${kb(startBundle.script)} KiB, style sheets ${kb(startBundle.style)} KiB)`,
  );
}
