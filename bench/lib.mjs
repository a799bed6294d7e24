// Pieces the benchmarks share.
import * as esbuild from "esbuild";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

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
 */
export async function typeKeys(app, count, { pauseEvery = 0, pauseMs = 0 } = {}) {
  const letters = "abcdefghij klmnopqrst uvwxyz ";
  let seed = 11;
  let missed = 0;
  await app.eval(() => window.__qbClock.reset());
  for (let i = 0; i < count; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    await sleep(pauseEvery > 0 && i > 0 && i % pauseEvery === 0 ? pauseMs : seed % 17);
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
