// Clipboard capture, each figure beside a baseline measured in the same run:
//   1. a snapshot of 2 MiB of text plus 1 MiB of HTML (read_clipboard, through the bridge)
//      beside `xclip -selection clipboard -t TARGET -o` for each target the snapshot reads;
//   2. convertClipboardContent on 1 MiB of chat HTML in the web view beside DOMParser plus
//      textContent of the same HTML;
//   3. typing p95 (key press to the next frame) with watching on while silent owners keep
//      taking the clipboard, beside the same typing with watching off.
// Needs Xvfb, openbox and xclip. Figures only, no pass/fail.
// Usage: QUILLBOOK_BIN=build/quillbook node bench/capture.mjs [keys]
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, startApp } from "../tests/e2e/harness.mjs";
import { startXSession } from "../tests/e2e/xsession.mjs";
import { installKeyClock, percentile as pct, quietNetwork, typeKeys } from "./lib.mjs";

const KEYS = Number(process.argv[2] ?? 150);
const RUNS = 5;

const median = (xs) => pct(xs, 50);
const ms = (x) => `${x.toFixed(1)} ms`;

/** About `bytes` of HTML as a chat application copies it: paragraphs, lists, code and tables. */
function chatHtml(bytes) {
  const parts = ["<html><head><style>p{margin:0}</style></head><body>"];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const piece =
      `<h2>Step ${i}</h2><p>Here is <strong>what</strong> to do with <a href="https://example.org/${i}">item ${i}</a>, ` +
      `and <code>x${i}</code> in between.</p><ul><li>first point ${i}</li><li>second <em>point</em></li></ul>` +
      `<pre><code class="language-js">const v${i} = ${i};\nconsole.log(v${i});</code></pre>` +
      `<table><tr><th>a</th><th>b</th></tr><tr><td>${i}</td><td>${i * 2}</td></tr></table>`;
    parts.push(piece);
    size += piece.length;
  }
  parts.push("</body></html>");
  return parts.join("");
}

function time(fn) {
  const t = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t) / 1e6;
}

async function snapshotFigure(x, app) {
  const text = "word ".repeat((2 * 1024 * 1024) / 5);
  const html = chatHtml(1024 * 1024);
  writeFileSync(join(x.dir, "text"), text);
  writeFileSync(join(x.dir, "html"), html);
  const owner = await x.testWindow(["--own-clipboard", "--unmapped", "--target", `UTF8_STRING=@${join(x.dir, "text")}`, "--target", `text/html=@${join(x.dir, "html")}`]);
  const ours = [];
  const xclip = [];
  for (let i = 0; i < RUNS; i++) {
    ours.push(
      await app.eval(async () => {
        const t = performance.now();
        const c = await window.__QB_SHELL__.core.invoke("read_clipboard");
        if (!c || c.text.length < 2_000_000 || !c.html) throw new Error("incomplete snapshot");
        return performance.now() - t;
      }),
    );
    xclip.push(
      time(() => {
        for (const target of ["TARGETS", "text/html", "UTF8_STRING"])
          spawnSync("xclip", ["-selection", "clipboard", "-t", target, "-o"], { env: x.toolEnv, maxBuffer: 64 << 20 });
      }),
    );
  }
  await x.end(owner);
  return { ours: median(ours), base: median(xclip) };
}

async function convertFigure(app) {
  return app.eval(async (html, runs) => {
    const m = await window.__qbApp.loadCapture();
    const ours = [];
    const base = [];
    for (let i = 0; i < runs; i++) {
      let t = performance.now();
      m.convertClipboardContent("", html);
      ours.push(performance.now() - t);
      t = performance.now();
      void new DOMParser().parseFromString(html, "text/html").body.textContent;
      base.push(performance.now() - t);
    }
    const mid = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    return { ours: mid(ours), base: mid(base) };
  }, chatHtml(1024 * 1024), RUNS);
}

/** Key press to the next animation frame, p95 over `count` keys. */
async function typeP95(app, count) {
  return pct((await typeKeys(app, count)).raf, 95);
}

async function typingFigure(x, app) {
  await app.eval(installKeyClock);
  await app.eval(() => {
    const a = window.__qbApp;
    a.createDocument({ name: "bench.md", text: "" });
    a.setViewMode?.("edit");
    a.setDocumentText(Array.from({ length: 20000 }, (_, i) => `line ${i} with some words`).join("\n"));
    a.editor.view.focus();
  });
  await typeP95(app, 20);
  await app.invoke("set_clipboard_watch", { enabled: false });
  const off = await typeP95(app, KEYS);
  await app.invoke("set_clipboard_watch", { enabled: true });
  // Silent owners, one after another: every change makes the watcher wait out its time-out.
  let running = true;
  const churn = (async () => {
    while (running) {
      const owner = await x.testWindow(["--own-clipboard", "--silent", "--unmapped", "--target", "UTF8_STRING=x"]);
      await sleep(1000);
      await x.end(owner);
    }
  })();
  await sleep(700);
  const on = await typeP95(app, KEYS);
  running = false;
  await churn;
  return { ours: on, base: off };
}

async function main() {
  const x = await startXSession();
  const app = await startApp({ env: x.env });
  try {
    await quietNetwork(app.page);
    const snap = await snapshotFigure(x, app);
    const conv = await convertFigure(app);
    const typing = await typingFigure(x, app);
    const ua = await app.eval(() => navigator.userAgent.match(/Chrome\/[\d.]+/)?.[0] ?? navigator.userAgent);
    console.log(`clipboard capture, ${ua}, Xvfb ${x.display}, median of ${RUNS} (typing: p95 of ${KEYS} keys)`);
    const row = (name, f, aim) =>
      console.log(`${name.padEnd(52)} ${ms(f.ours).padStart(10)}  baseline ${ms(f.base).padStart(10)}  ratio ${(f.ours / f.base).toFixed(2)}x (aim ${aim})`);
    row("snapshot 2 MiB text + 1 MiB HTML vs xclip per target", snap, "1.5x");
    row("convertClipboardContent 1 MiB chat HTML vs DOMParser", conv, "4x");
    row("typing p95, watching on + silent owners vs off", typing, "1.1x");
  } finally {
    await app.close();
    await x.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
