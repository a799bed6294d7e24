// Pieces the benchmarks share.
import * as esbuild from "esbuild";
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");

/** Bundles `contents` (an ES module importing the project's packages) into one script for the web view. */
export async function bundleForPage(contents) {
  const out = await esbuild.build({
    stdin: { contents, resolveDir: ROOT, loader: "js" },
    bundle: true,
    format: "iife",
    target: ["chrome102"],
    write: false,
    logLevel: "error",
  });
  return out.outputFiles[0].text;
}

/**
 * Bundles `contents` (an ES module re-exporting the page's modules) for Node and imports it.
 * The bundle is written to a folder of its own, removed once it is loaded.
 */
export async function importPageModules(contents, { platform = "node", target = "node20" } = {}) {
  const work = mkdtempSync(join(tmpdir(), "qb-bench-bundle-"));
  try {
    const outfile = join(work, "bundle.mjs");
    await esbuild.build({
      stdin: { contents, resolveDir: ROOT, loader: "ts" },
      bundle: true,
      platform,
      format: "esm",
      target,
      outfile,
      logLevel: "warning",
    });
    return await import(pathToFileURL(outfile).href);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

/**
 * Deterministic prose from `seed`, both kinds drawn from one sequence: `sentence(n)` is `n`
 * Latin words, `cjk(n)` is `n` Chinese characters (every 23rd a comma) and a full stop.
 */
export function seededProse(seed) {
  const words = ["lorem", "ipsum", "dolor", "sit", "amet", "sheet", "margin", "quill", "book", "print", "draft", "page"];
  const han = "印刷排版测试文档页面内容段落表格代码公式列表引用标题中文字符宽度行高";
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const sentence = (n) => Array.from({ length: n }, () => words[next() % words.length]).join(" ");
  const cjk = (n) => Array.from({ length: n }, (_, i) => (i % 23 === 22 ? "，" : han[next() % han.length])).join("") + "。";
  return { sentence, cjk };
}

/**
 * A deterministic mix of about `units` UTF-16 units: mostly common ideographs, punctuation,
 * ASCII words, CRLF breaks and now and then a character that needs four bytes in GB18030.
 */
export function sampleCjkText(units) {
  let seed = 0x2545f491;
  const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32;
  const parts = [];
  let length = 0;
  while (length < units) {
    const r = random();
    let piece;
    if (r < 0.8) piece = String.fromCharCode(0x4e00 + Math.floor(random() * 0x51a5));
    else if (r < 0.88) piece = "，。、“”：；".charAt(Math.floor(random() * 7));
    else if (r < 0.96) piece = " Markdown ";
    else if (r < 0.99) piece = "\r\n";
    else piece = random() < 0.5 ? "\u{20087}" : "\u00e9";
    parts.push(piece);
    length += piece.length;
  }
  return parts.join("");
}

/**
 * Installs the in-page clock. From the keydown's time stamp: "text" when the change has been
 * handled (a task posted from the input event runs after CodeMirror's own handling of it),
 * "rAF" at the next animation frame, "frame" once that frame has been produced.
 */
export function installKeyClock() {
  const clock = { text: [], raf: [], frame: [], pending: null };
  window.__qbClock = clock;
  const after = (fn) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = fn;
    channel.port2.postMessage(0);
  };
  window.addEventListener("keydown", (e) => (clock.pending = e.timeStamp), true);
  window.addEventListener(
    "input",
    () => {
      const t0 = clock.pending;
      if (t0 === null) return;
      clock.pending = null;
      after(() => clock.text.push(performance.now() - t0));
      requestAnimationFrame(() => {
        clock.raf.push(performance.now() - t0);
        after(() => clock.frame.push(performance.now() - t0));
      });
    },
    true,
  );
  clock.reset = () => {
    for (const list of [clock.text, clock.raf, clock.frame]) list.length = 0;
  };
  // A key that changed nothing (no input event) must not stall the run: it counts as missed.
  clock.missed = 0;
  clock.wait = (n) =>
    new Promise((res) => {
      const end = performance.now() + 2000;
      const poll = () => {
        if (clock.frame.length >= n) return res(true);
        if (performance.now() > end) {
          clock.missed++;
          clock.pending = null;
          return res(false);
        }
        setTimeout(poll, 1);
      };
      poll();
    });
}

/** The `p`-th percentile (0..100) of `xs`. */
export function percentile(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Presses `count` keys in the page and answers the clock's figures for them (see
 * `installKeyClock`, which must be installed). Keys land at a pseudo-random point of the
 * frame, as a typist's do; pressed right after a frame, every key would wait a whole frame
 * and hide the work done meanwhile. With `pauseEvery`, typing stops for `pauseMs` after every
 * that many keys, as a writer's does (long enough for work that waits for a pause to run).
 * `seed` starts the pseudo-random waits, each below `jitter` ms.
 */
export async function typeKeys(app, count, { pauseEvery = 0, pauseMs = 0, seed = 11, jitter = 17 } = {}) {
  const letters = "abcdefghij klmnopqrst uvwxyz ";
  let missed = 0;
  await app.eval(() => window.__qbClock.reset());
  for (let i = 0; i < count; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    await sleep(pauseEvery > 0 && i > 0 && i % pauseEvery === 0 ? pauseMs : seed % jitter);
    await app.page.keyboard.press(letters[i % letters.length]);
    const counted = await app.eval((n) => window.__qbClock.wait(n), i + 1 - missed);
    if (!counted) missed++;
  }
  if (missed) process.stderr.write(`${missed} key(s) without an input event\n`);
  return app.eval(() => {
    const c = window.__qbClock;
    return { text: [...c.text], raf: [...c.raf], frame: [...c.frame] };
  });
}

/**
 * Connects to the web view whose debugging port is `port` as soon as it answers, and finds its
 * page (not a developer-tools window).
 */
export async function connectToPage(port) {
  const { default: puppeteer } = await import("puppeteer-core");
  let browser;
  while (!browser) {
    try {
      browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    } catch {
      await sleep(10);
    }
  }
  let page;
  while (!page) {
    page = (await browser.pages()).find((p) => !p.url().startsWith("devtools"));
    if (!page) await sleep(10);
  }
  return { browser, page };
}

/**
 * Starts the program on the profile in `home` (with `args` and extra `env`), waits until the
 * page's start-up is complete and answers what `inPage(page, elapsed)` answers, by default
 * the milliseconds from the spawn (`elapsed()`). The process is killed afterwards.
 */
export async function timedStart(home, { args = [], env = {}, inPage = (page, elapsed) => elapsed() } = {}) {
  const { BIN, freePort } = await import("../tests/e2e/harness.mjs");
  const port = await freePort();
  const began = performance.now();
  const child = spawn(BIN, args, {
    env: { PATH: process.env.PATH, HOME: home, QT_QPA_PLATFORM: process.env.QB_BENCH_QPA ?? "offscreen", QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, ...env },
    stdio: "ignore",
  });
  try {
    const { browser, page } = await connectToPage(port);
    await page.waitForFunction(() => document.documentElement.dataset.qbReady === "1", { polling: 10, timeout: 60000 });
    const answer = await inPage(page, () => performance.now() - began);
    await browser.disconnect();
    return answer;
  } finally {
    child.kill("SIGKILL");
    await new Promise((r) => child.once("exit", r));
  }
}

/**
 * What the page loads before its first frame: the entry script named by `distDir`/index.html
 * with every chunk it imports statically (not the ones loaded by `import()`), and its style
 * sheet. Answers the byte counts and the entry's file name.
 */
export function startBundle(distDir = resolve(ROOT, "dist")) {
  const html = readFileSync(resolve(distDir, "index.html"), "utf8");
  const script = html.match(/<script[^>]*src="\.\/([^"]+\.js)"/)?.[1];
  const style = html.match(/<link[^>]*href="\.\/([^"]+\.css)"/)?.[1];
  if (!script) throw new Error(`${distDir}/index.html names no script`);
  const seen = new Set();
  const visit = (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    const code = readFileSync(resolve(distDir, file), "utf8");
    for (const match of code.matchAll(/import\s*(?:[^"'()]*?from\s*)?["'](\.\/[^"']+\.js)["']/g)) {
      visit(join(dirname(file), match[1]));
    }
  };
  visit(script);
  const size = (file) => statSync(resolve(distDir, file)).size;
  const scripts = [...seen].reduce((sum, file) => sum + size(file), 0);
  return { entry: script, entryBytes: size(script), scriptBytes: scripts, chunks: seen.size, styleBytes: style ? size(style) : 0 };
}

/**
 * Turns off the DevTools network monitor of a puppeteer page. It keeps a copy of every XHR
 * body for the inspector, which adds a long task after each large read that the program
 * itself never has.
 */
export async function quietNetwork(page) {
  await page._client().send("Network.disable");
}

/** Resident memory in bytes of `pid` and of each of its descendants: [{pid, name, rss}]. */
export function processTreeRss(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The name is in parentheses and may hold blanks; the parent's id follows the state.
      const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), Number(rest[1]));
    } catch {}
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  return tree.flatMap((p) => {
    try {
      const status = readFileSync(`/proc/${p}/status`, "utf8");
      const name = status.match(/^Name:\s*(.*)$/m)[1];
      const rss = Number(status.match(/^VmRSS:\s*(\d+) kB$/m)?.[1] ?? 0) * 1024;
      return [{ pid: p, name, rss }];
    } catch {
      return [];
    }
  });
}
