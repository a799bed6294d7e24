// Sharing, each figure beside a baseline measured in the same run:
//   1. share_targets over 2,000 desktop entries in the user's application folder (through the
//      bridge, as the page asks at start) beside reading the same files in Node (aim 2x);
//   2. copyDocumentAs("text") of 1 MB of Markdown in the web view beside renderMarkdown alone
//      on the same text (aim 1.3x), and apart from it the conversion to plain text alone;
//   3. share_to until the chat window is active beside `xdotool windowactivate` until it is
//      (aim 1.5x); needs Xvfb, openbox and xdotool.
// Figures only, no pass/fail. Usage: QUILLBOOK_BIN=build/quillbook node bench/share.mjs [runs]
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { bundleForPage, ROOT } from "./lib.mjs";
import { makeHome, startApp } from "../tests/e2e/harness.mjs";
import { startXSession } from "../tests/e2e/xsession.mjs";

const RUNS = Number(process.argv[2] ?? 9);
const ENTRIES = 2000;
const LOCALES = ["ar", "bg", "ca", "cs", "da", "de", "el", "es", "et", "fi", "fr", "gl", "he", "hr", "hu", "id", "it", "ja", "ko", "lt", "nb", "nl", "pl", "pt", "pt_BR", "ro", "ru", "sk", "sl", "sr", "sv", "tr", "uk", "vi", "zh_CN", "zh_TW"];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

/** Entries the size and shape of a distribution's: localized names and comments, actions; a few chat applications among them. */
function writeEntries(folder) {
  mkdirSync(folder, { recursive: true });
  const chats = { 400: "WeChat", 900: "QQ", 1300: "DingTalk", 1700: "飞书" };
  for (let i = 0; i < ENTRIES; i++) {
    const name = chats[i] ?? `Program ${i}`;
    const lines = ["[Desktop Entry]", "Type=Application", `Name=${name}`];
    for (const l of LOCALES) lines.push(`Name[${l}]=${name} ${l}`, `Comment[${l}]=Does thing number ${i} in ${l}, quickly and well`);
    lines.push(`Exec=/usr/bin/env program-${i} --open %U`, `Icon=program-${i}`, "Categories=Utility;Network;", "StartupNotify=true");
    lines.push("", "[Desktop Action new]", "Name=New window", `Exec=/usr/bin/env program-${i} --new`);
    writeFileSync(join(folder, `org.example.program${String(i).padStart(4, "0")}.desktop`), lines.join("\n") + "\n");
  }
}

function readAll(folder) {
  let bytes = 0;
  for (const name of readdirSync(folder)) bytes += readFileSync(join(folder, name)).length;
  return bytes;
}

async function targetsFigure() {
  const home = makeHome("qb-bench-share-");
  const folder = join(home, ".local/share/applications");
  writeEntries(folder);
  const app = await startApp({ home, env: { DISPLAY: "" } });
  try {
    await app.invoke("share_targets");
    readAll(folder);
    const ours = [];
    const base = [];
    for (let i = 0; i < RUNS; i++) {
      ours.push(
        await app.eval(async () => {
          const t = performance.now();
          const list = await window.__QB_SHELL__.core.invoke("share_targets");
          if (list.length !== 4) throw new Error(`found ${list.length} targets`);
          return performance.now() - t;
        }),
      );
      const t = performance.now();
      readAll(folder);
      base.push(performance.now() - t);
    }
    return { ours: median(ours), base: median(base) };
  } finally {
    await app.close();
    rmSync(home, { recursive: true, force: true });
  }
}

/** About 1 MB of Markdown: prose, lists, tables, code and formulas. */
function markdownMegabyte() {
  const parts = [];
  let size = 0;
  for (let i = 0; size < 1_000_000; i++) {
    const piece =
      `## Section ${i}\n\nSome *prose* with **bold**, \`code\` and $x_${i % 9}^2 + \\frac{a}{b}$ in it, ` +
      `and a [link](https://example.org/${i}).\n\n- first point\n- second point\n\n` +
      `| a | b |\n|---|---|\n| ${i} | ${i * 2} |\n\n\`\`\`js\nconst v${i} = ${i};\n\`\`\`\n\n`;
    parts.push(piece);
    size += piece.length;
  }
  return parts.join("");
}

async function copyFigure() {
  const app = await startApp({ env: { DISPLAY: "" } });
  try {
    await app.page.evaluate(
      await bundleForPage(`
        import { renderMarkdown, renderOptions } from ${JSON.stringify(join(ROOT, "web/src/markdown/index.ts"))};
        import { markdownToPlainText } from ${JSON.stringify(join(ROOT, "web/src/share/index.ts"))};
        window.__qbBenchRender = (text) => renderMarkdown(text, renderOptions(true));
        window.__qbBenchPlain = (text) => markdownToPlainText(text, renderOptions(true));`),
    );
    return await app.eval(async (text, runs) => {
      const qb = window.__qbApp;
      qb.setViewMode("edit");
      qb.createDocument({ name: "big.md", text });
      qb.setViewMode("edit");
      // The editor parses a new megabyte in the background for a while, and every task of the
      // page waits behind it: the figures start once a clipboard write is quick again.
      const settleBy = performance.now() + 30000;
      for (;;) {
        const t = performance.now();
        await navigator.clipboard.writeText(`probe ${t}`);
        if (performance.now() - t < 20 || performance.now() > settleBy) break;
        await new Promise((r) => setTimeout(r, 200));
      }
      const ours = [];
      const base = [];
      const plain = [];
      // The first rounds warm the renderers' caches; they are not counted.
      // Each figure starts on a page that is idle: the frame held up by the step before it
      // (each runs for a third of a second) is drawn first, not inside the next figure.
      const idle = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      for (let i = -2; i < runs; i++) {
        await idle();
        let t = performance.now();
        if ((await qb.copyDocumentAs("text")) !== true) throw new Error("the copy failed");
        const copied = performance.now() - t;
        await idle();
        t = performance.now();
        window.__qbBenchRender(text);
        const rendered = performance.now() - t;
        await idle();
        t = performance.now();
        window.__qbBenchPlain(text);
        if (i >= 0) {
          plain.push(performance.now() - t);
          ours.push(copied);
          base.push(rendered);
        }
      }
      const mid = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      return { ours: mid(ours), base: mid(base), plain: mid(plain), bytes: text.length };
    }, markdownMegabyte(), RUNS);
  } finally {
    await app.close();
  }
}

async function activateFigure() {
  const x = await startXSession();
  const home = makeHome("qb-bench-share-x-");
  try {
    const program = x.programCopy("wechat");
    mkdirSync(join(home, ".local/share/applications"), { recursive: true });
    const entry = join(home, ".local/share/applications/wechat.desktop");
    writeFileSync(entry, `[Desktop Entry]\nType=Application\nName=WeChat\nExec=${program}\n`);
    const chat = await x.testWindow(["--title", "WeChat"], { name: "wechat" });
    const other = await x.testWindow(["--title", "Other"]);
    const chatWin = await x.windowOf(chat.info.pid);
    const otherWin = await x.windowOf(other.info.pid);
    const app = await startApp({ home, env: { DISPLAY: x.display } });
    try {
      await app.invoke("share_targets");
      const untilActive = (start) => {
        while (x.activeWindow() !== chatWin) {}
        return performance.now() - start;
      };
      const ours = [];
      const base = [];
      for (let i = 0; i < RUNS; i++) {
        x.xdotool("windowactivate", "--sync", otherWin);
        let t = performance.now();
        const answer = await app.invoke("share_to", { targetId: entry });
        if (answer.value !== "focused") throw new Error(`share_to answered ${JSON.stringify(answer)}`);
        ours.push(untilActive(t));
        x.xdotool("windowactivate", "--sync", otherWin);
        t = performance.now();
        spawnSync("xdotool", ["windowactivate", chatWin], { env: x.toolEnv });
        base.push(untilActive(t));
      }
      return { ours: median(ours), base: median(base) };
    } finally {
      await app.close();
    }
  } finally {
    await x.close();
    rmSync(home, { recursive: true, force: true });
  }
}

async function main() {
  const targets = await targetsFigure();
  const copy = await copyFigure();
  const activate = await activateFigure();
  console.log(`sharing, median of ${RUNS}`);
  const row = (name, f, aim) =>
    console.log(`${name.padEnd(58)} ${ms(f.ours).padStart(9)}  baseline ${ms(f.base).padStart(9)}  ratio ${(f.ours / f.base).toFixed(2)}x (aim ${aim})`);
  row(`share_targets, ${ENTRIES} entries vs reading them`, targets, "2x");
  row(`copyDocumentAs("text"), ${(copy.bytes / 1e6).toFixed(2)} MB vs renderMarkdown`, copy, "1.3x");
  row("  its conversion alone (markdownToPlainText) vs renderMarkdown", { ours: copy.plain, base: copy.base }, "1.3x");
  row("share_to until active vs xdotool windowactivate", activate, "1.5x");
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
