// The preview in the real web view: math with its fonts, coloured code, the scroll-sync
// anchors and both directions of synchronisation, and links, which never move the window
// and reach the system opener (a recording stand-in for xdg-open, first on PATH).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import * as esbuild from "esbuild";
import { APP_ORIGIN, sleep, startApp, waitFor } from "./harness.mjs";

const opener = mkdtempSync(join(tmpdir(), "qb-opener-"));
const openedLog = join(opener, "opened.log");
// What the stand-in does after recording its call: exit 0 (no mode), exit with the status
// written in the mode file, or keep running ("running") as an opener that runs the browser in
// the foreground does.
const openerMode = join(opener, "mode");
const openerPid = join(opener, "pid");
writeFileSync(
  join(opener, "xdg-open"),
  [
    "#!/bin/sh",
    `printf '%s\\n' "$#:$*" >> '${openedLog}'`,
    `mode=$(cat '${openerMode}' 2>/dev/null)`,
    'case "$mode" in',
    `  running) echo $$ > '${openerPid}'; exec sleep 60 ;;`,
    '  "") exit 0 ;;',
    '  *) exit "$mode" ;;',
    "esac",
    "",
  ].join("\n"),
);
chmodSync(join(opener, "xdg-open"), 0o755);
const opened = () => (existsSync(openedLog) ? readFileSync(openedLog, "utf8").split("\n").filter(Boolean) : []);

let app;

/** Opens `text` as a new Markdown tab in the split view and renders its preview at once. */
async function showSplit(name, text) {
  await app.eval(
    (n, t) => {
      const a = window.__qbApp;
      a.createDocument({ name: n, text: t });
      a.active().viewMode = "split";
      // Stands in for the panes' own redraw, which shows the preview beside the editor.
      document.getElementById("panes").dataset.view = "split";
      a.flushPreviewRender();
    },
    name,
    text,
  );
  // The preview renders in a worker: its blocks come a moment later.
  await app.eval(() => window.__qbApp.previewSettled());
  await frames();
}

const frames = () =>
  app.eval(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));

before(async () => {
  app = await startApp({ env: { PATH: `${opener}:${process.env.PATH}` } });
  await app.eval(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
});

after(async () => {
  await app?.close();
  rmSync(opener, { recursive: true, force: true });
});

describe("rendering", () => {
  test("math renders with KaTeX and its bundled fonts, code blocks are coloured", async () => {
    await showSplit("render.md", "# Maths\n\nInline $e^{i\\pi}+1=0$.\n\n$$\n\\int_0^1 x^2\\,dx\n$$\n\n```js\nconst answer = 42; // why\n```\n");
    const result = await app.eval(async () => {
      const preview = document.getElementById("preview");
      // Colouring waits for the language to load; the fonts load once the formulas are laid out.
      const end = Date.now() + 10000;
      while (!preview.querySelector("pre[data-lang] .tok-keyword") && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      await document.fonts.ready;
      return {
        inline: preview.querySelectorAll("p:not(.math-block) .katex").length,
        display: preview.querySelectorAll(".math-block .katex-display").length,
        mathFont: getComputedStyle(preview.querySelector(".katex")).fontFamily,
        loadedFonts: [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family),
        failedFonts: [...document.fonts].filter((f) => f.status === "error").map((f) => f.family),
        keyword: preview.querySelector("pre[data-lang] .tok-keyword")?.textContent,
        comment: preview.querySelector("pre[data-lang] .tok-comment")?.textContent,
        codeText: preview.querySelector("pre[data-lang] code").textContent,
        violations: window.__cspViolations,
      };
    });
    assert.equal(result.inline, 1);
    assert.equal(result.display, 1);
    assert.match(result.mathFont, /KaTeX_Main/);
    assert.ok(result.loadedFonts.includes("KaTeX_Main"), `loaded: ${result.loadedFonts}`);
    assert.ok(result.loadedFonts.includes("KaTeX_Math"), `loaded: ${result.loadedFonts}`);
    assert.deepEqual(result.failedFonts, []);
    assert.equal(result.keyword, "const");
    assert.equal(result.comment, "// why");
    assert.equal(result.codeText, "const answer = 42; // why\n");
    assert.deepEqual(result.violations, []);
  });

  test("a formula cannot make the preview millions of pixels tall", async () => {
    const rows = String.raw`\\[10em]`.repeat(20);
    const hostile = [
      String.raw`$$\rule{1em}{100000em}$$`,
      String.raw`$\raisebox{50000em}{x}$`,
      String.raw`$$\def\r{${rows}}\def\s{\r\r\r\r\r\r\r\r\r\r}\begin{matrix}\s\s\s\s\s\s\s\s\s\end{matrix}$$`,
    ];
    await showSplit("tall.md", `# Tall\n\n${hostile.join("\n\n")}\n\nafter\n`);
    const r = await app.eval(() => {
      const preview = document.getElementById("preview");
      return { height: preview.scrollHeight, formulas: preview.querySelectorAll(".katex, .katex-error").length };
    });
    assert.equal(r.formulas, 3);
    assert.ok(r.height < 20000, `preview height ${r.height} px`);
  });

  test("the outline shows heading text as text", async () => {
    await showSplit("outline.md", "# <b>bold</b> head\n\n## Second\n");
    await app.eval(() => {
      const a = window.__qbApp;
      if (!a.state.outline) a.toggleOutline();
    });
    // The heading reader loads with the first outline shown.
    await waitFor("the outline's items", () => app.eval(() => document.querySelectorAll("#outline .outline-item").length === 2), 5000);
    const items = await app.eval(() => {
      const outline = document.getElementById("outline");
      return {
        texts: [...outline.querySelectorAll(".outline-item")].map((b) => b.textContent),
        markup: outline.querySelectorAll(".outline-body b").length,
        hidden: outline.hidden,
      };
    });
    assert.deepEqual(items, { texts: ["<b>bold</b> head", "Second"], markup: 0, hidden: false });
    await app.eval(() => window.__qbApp.toggleOutline());
  });
});

describe("rendering off the page's thread", () => {
  // The page's own pipeline, run on the page's thread in this test: what a whole render
  // gives, code coloured in place as the page colours it and formulas by KaTeX.
  const reference = () =>
    esbuild
      .build({
        stdin: {
          contents: `
            import { highlightCodeBlocks, loadMathRenderer, renderMarkdown, DEFAULT_MATH_LIMITS } from "./web/src/markdown/index.ts";
            import { installWireframeFences } from "./web/src/wireframe/fence.ts";
            import { SAMPLE } from "./tests/web/markdown/sample.ts";
            installWireframeFences();
            window.__qbSample = SAMPLE;
            window.__qbWholeRender = async (text, options) => {
              await loadMathRenderer();
              const el = document.createElement("article");
              el.innerHTML = renderMarkdown(text, { ...options, math: DEFAULT_MATH_LIMITS });
              await highlightCodeBlocks(el);
              return el.innerHTML;
            };`,
          resolveDir: process.cwd(),
          loader: "ts",
        },
        bundle: true,
        format: "iife",
        target: ["chrome102"],
        write: false,
        logLevel: "error",
      })
      .then((out) => out.outputFiles[0].text);

  test("the worker's preview is the page's own whole render of the same text, edit after edit", async () => {
    await app.page.evaluate(await reference());
    const result = await app.eval(async () => {
      const wire = ["```wire", '{"w": 200, "h": 80, "root": {"dir": "col", "children": [{"kind": "card", "text": "A"}]}}', "```"];
      const lines = [...window.__qbSample.split("\n"), "", ...wire, "", "```python", "def f(x):", "    return x  # one", "```", ""];
      const pieces = ["## Head", "", "plain $y$ words", "$$", "```", "- item", "> q", "| x | y |", "|---|---|", "===", "    code", "```js", "let x = 1;"];
      let seed = 5;
      const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
      const a = window.__qbApp;
      a.createDocument({ name: "seeded.md", text: lines.join("\n") });
      a.setViewMode("split");
      const differences = [];
      for (let step = 0; step < 40; step++) {
        // Up to three edits between renders, each asked for while the one before may still be on its way.
        const edits = 1 + Math.floor(next() * 3);
        for (let k = 0; k < edits; k++) {
          const at = Math.floor(next() * lines.length);
          const piece = pieces[Math.floor(next() * pieces.length)];
          const kind = Math.floor(next() * 4);
          if (kind === 0) lines.splice(at, 0, piece);
          else if (kind === 1 && lines.length > 5) lines.splice(at, 1);
          else if (kind === 2) lines[at] = (lines[at] ?? "") + "x";
          else lines[at] = piece;
          a.setDocumentText(lines.join("\n"));
          a.flushPreviewRender();
        }
        await a.previewSettled();
        const text = lines.join("\n");
        const options = {
          breaks: a.state.previewBreaks,
          palette: document.documentElement.dataset.theme === "dark" ? "dark" : "light",
          diagrams: a.state.wireframe,
        };
        const expected = await window.__qbWholeRender(text, options);
        const shown = document.getElementById("preview").innerHTML;
        if (shown !== expected) {
          let at = 0;
          while (shown[at] === expected[at]) at++;
          differences.push({ step, text, shown: shown.slice(at - 80, at + 200), expected: expected.slice(at - 80, at + 200) });
        }
      }
      return { differences, figures: document.querySelectorAll("#preview figure.wireframe").length, coloured: document.querySelectorAll("#preview .tok-keyword").length };
    });
    assert.deepEqual(result.differences, []);
    assert.ok(result.coloured > 0);
  });

  test("right after the start, copying as text waits for the page's own math renderer", async () => {
    const fresh = await startApp();
    try {
      const copied = await fresh.eval(async () => {
        let text = null;
        navigator.clipboard.writeText = async (t) => {
          text = t;
        };
        const a = window.__qbApp;
        a.createDocument({ name: "m.md", text: "A $\\frac{1}{2}$ half." });
        await a.copyDocumentAs("text");
        return text;
      });
      assert.ok(copied !== null && !copied.includes("frac"), copied);
      assert.match(copied, /^A .*half\.$/);
    } finally {
      await fresh.close();
    }
  });
});

describe("Enter as line break", () => {
  test("the View menu's entry switches single line breaks in the preview, is checked while on and is stored", async () => {
    await showSplit("breaks.md", "one\ntwo\nthree\n");
    const breaks = () => app.eval(() => document.querySelectorAll("#preview p br").length);
    const toggle = async () => {
      await app.page.click('#menubar .qb-menu[data-menu="menu.view"] > .qb-menu-button');
      const item = await app.eval(() => {
        const el = document.querySelector('#menubar .qb-menu.qb-open [data-key="action.previewBreaks"]');
        return { checked: el?.getAttribute("aria-checked"), disabled: el?.disabled };
      });
      await app.page.click('#menubar .qb-menu.qb-open [data-key="action.previewBreaks"]');
      return item;
    };
    assert.equal(await breaks(), 2);
    assert.deepEqual(await toggle(), { checked: "true", disabled: false });
    await waitFor("the preview without breaks", async () => (await breaks()) === 0, 5000);
    assert.equal(await app.eval(() => document.querySelector("#preview p").textContent), "one\ntwo\nthree");
    assert.equal(await app.eval(() => localStorage.getItem("quillbook.previewBreaks")), "off");
    assert.deepEqual(await toggle(), { checked: "false", disabled: false });
    await waitFor("the preview with breaks again", async () => (await breaks()) === 2, 5000);
    assert.equal(await app.eval(() => localStorage.getItem("quillbook.previewBreaks")), "on");
  });
});

describe("scroll synchronisation", () => {
  // 120 sections of a heading and a three-line paragraph: 600 source lines.
  const sections = Array.from({ length: 120 }, (_, i) => `## Section ${i}\n\nfirst line of ${i}\nsecond line\nthird line\n`);
  const longText = sections.join("\n");

  before(async () => {
    await showSplit("long.md", longText);
  });

  /** How far the preview block holding source line `line` (1-based) stands from the top edge of the preview, or null. */
  const blockHeight = (line) =>
    app.eval((l) => {
      const preview = document.getElementById("preview");
      const top = preview.getBoundingClientRect().top;
      const blocks = [...preview.querySelectorAll("[data-line]")].filter((el) => Number(el.dataset.line) <= l - 1);
      const block = blocks[blocks.length - 1];
      return block ? { top: block.getBoundingClientRect().top - top, bottom: block.getBoundingClientRect().bottom - top } : null;
    }, line);

  test("the anchors are the rendered blocks with their source lines", async () => {
    const info = await app.eval(() => {
      const a = window.__qbApp;
      const preview = document.getElementById("preview");
      const headings = a.previewAnchors.filter((x) => x.element.tagName === "H2");
      return {
        anchors: a.previewAnchors.length,
        blocks: preview.querySelectorAll("[data-line]").length,
        inPreview: a.previewAnchors.every((x) => preview.contains(x.element)),
        sorted: a.previewAnchors.every((x, i, all) => i === 0 || all[i - 1].line <= x.line),
        headingLines: headings.slice(0, 3).map((x) => [x.line, x.endLine]),
        risingTops: headings.every((x, i) => i === 0 || x.element.offsetTop > headings[i - 1].element.offsetTop),
        lineRanges: a.lineRanges.length,
        rangeLines: a.lineRanges.slice(0, 3).map((r) => [r.line, r.endLine]),
      };
    });
    assert.equal(info.anchors, 240);
    assert.equal(info.blocks, 240);
    assert.ok(info.inPreview && info.sorted && info.risingTops);
    assert.deepEqual(info.headingLines, [[0, 0], [6, 6], [12, 12]]);
    // Breaks are on: each of a paragraph's three lines has its own range.
    assert.equal(info.lineRanges, 360);
    assert.deepEqual(info.rangeLines, [[2, 4], [3, 4], [4, 4]]);
  });

  test("moving the caret puts its line at the caret's height in the preview", async () => {
    // Line 301 is the heading of section 50.
    await app.eval(() => {
      const a = window.__qbApp;
      a.scrollSource = "editor";
      const from = a.editor.lineInfo(301).from;
      a.editor.selectRange(from, from);
      a.editor.focus();
    });
    await waitFor(
      "the preview to follow the caret",
      async () => {
        const caret = await app.eval(() => window.__qbApp.editor.cursorOffset());
        const block = await blockHeight(301);
        return caret && caret.line === 301 && block && Math.abs(block.top - caret.y) <= 3;
      },
      5000,
    );
  });

  /** Waits until no synchronisation step is pending in either direction. */
  const quiet = () =>
    waitFor(
      "the panes to come to rest",
      () => app.eval(() => {
        const a = window.__qbApp;
        return a.scrollSettleTimer === null && a.previewSyncFrame === null && a.previewToEditorFrame === null;
      }),
      5000,
    );

  test("wheeling the editor moves the preview, which aligns to the editor's first visible line once scrolling stops", async () => {
    await quiet();
    const before = await app.eval(() => document.getElementById("preview").scrollTop);
    const box = await app.page.$eval("#editor", (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    const editorBefore = await app.eval(() => window.__qbApp.editor.scrollTop());
    await app.page.mouse.move(box.x, box.y);
    for (let i = 0; i < 4; i++) await app.page.mouse.wheel({ deltaY: 400 });
    await waitFor("the editor to scroll", () => app.eval((b) => window.__qbApp.editor.scrollTop() > b + 500, editorBefore), 5000);
    await waitFor(
      "the preview to follow and settle on the editor's first visible line",
      async () => {
        const state = await app.eval(() => ({
          settled: window.__qbApp.scrollSettleTimer === null,
          top: document.getElementById("preview").scrollTop,
          first: window.__qbApp.editor.firstVisible(),
        }));
        if (!state.settled || state.top <= before + 500) return false;
        const block = await blockHeight(state.first.line);
        // The block holding that line spans the line's height in the editor.
        return block && block.top <= state.first.y + 3 && block.bottom >= state.first.y - 3;
      },
      5000,
    );
    assert.equal(await app.eval(() => window.__qbApp.scrollSource), "editor");
  });

  test("wheeling the preview moves the editor to the same relative position", async () => {
    await quiet();
    const box = await app.page.$eval("#preview", (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await app.page.mouse.move(box.x, box.y);
    for (let i = 0; i < 3; i++) await app.page.mouse.wheel({ deltaY: 700 });
    await waitFor(
      "the editor to follow the preview",
      async () => {
        const r = await app.eval(() => {
          const a = window.__qbApp;
          const p = document.getElementById("preview");
          const scroller = document.querySelector("#editor .cm-scroller");
          return {
            source: a.scrollSource,
            preview: p.scrollTop / (p.scrollHeight - p.clientHeight),
            editor: scroller.scrollTop / (scroller.scrollHeight - scroller.clientHeight),
          };
        });
        return r.source === "preview" && Math.abs(r.preview - r.editor) < 0.01 && r;
      },
      5000,
    );
  });
});

describe("outline clicks", () => {
  // 120 sections of 6 lines: the heading of section i is on line 6i + 1.
  const text = Array.from({ length: 120 }, (_, i) => `## Part ${i}\n\nfirst line of ${i}\nsecond line\nthird line\n`).join("\n");

  before(async () => {
    await showSplit("outline-long.md", text);
    await app.eval(() => {
      const a = window.__qbApp;
      if (!a.state.outline) a.toggleOutline();
      a.renderOutlineNow();
    });
  });

  after(async () => {
    await app.eval(() => {
      const a = window.__qbApp;
      if (a.state.outline) a.toggleOutline();
      a.setViewMode("split");
    });
  });

  /** Where the heading of section `i` stands: in the preview and in the editor, px below each pane's top edge. */
  const headingPlace = (i) =>
    app.eval((k) => {
      const a = window.__qbApp;
      const preview = document.getElementById("preview");
      const heading = [...preview.querySelectorAll("h2")].find((h) => h.textContent === `Part ${k}`);
      const caret = a.editor.cursorOffset();
      return {
        preview: heading.getBoundingClientRect().top - preview.getBoundingClientRect().top,
        previewHeight: preview.clientHeight,
        caretLine: a.state.cursor.line,
        editor: caret?.y ?? null,
        editorHeight: document.querySelector("#editor .cm-scroller").clientHeight,
      };
    }, i);

  /** Wheels the preview as the user's mouse would, far down the document. */
  async function userScrollsPreview() {
    const box = await app.page.$eval("#preview", (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await app.page.mouse.move(box.x, box.y);
    for (let i = 0; i < 4; i++) await app.page.mouse.wheel({ deltaY: 900 });
    await waitFor("the preview to scroll", () => app.eval(() => document.getElementById("preview").scrollTop > 2000), 5000);
    await sleep(300);
  }

  const clickItem = (i) => app.page.click(`#outline .outline-item:nth-of-type(${i + 1})`);

  test("in the split view the heading lands near the top of the editor and beside it in the preview, also after the preview was scrolled", async () => {
    await app.eval(() => window.__qbApp.setViewMode("split"));
    await userScrollsPreview();
    for (const i of [90, 10, 60]) {
      await clickItem(i);
      await sleep(400);
      const place = await headingPlace(i);
      assert.equal(place.caretLine, 6 * i + 1, `section ${i}: the caret is on the heading`);
      assert.ok(place.editor !== null && place.editor >= 0 && place.editor < 60, `section ${i}: editor ${JSON.stringify(place)}`);
      assert.ok(Math.abs(place.preview - place.editor) <= 12, `section ${i}: side by side ${JSON.stringify(place)}`);
    }
  });

  test("in the preview view the heading comes to the top of the preview, also after the preview was scrolled", async () => {
    await app.eval(() => window.__qbApp.setViewMode("preview"));
    await sleep(200);
    await userScrollsPreview();
    for (const i of [100, 5, 70]) {
      await clickItem(i);
      await sleep(400);
      const place = await headingPlace(i);
      assert.ok(place.preview >= 0 && place.preview < 60, `section ${i}: preview ${JSON.stringify(place)}`);
    }
    // Back in the split view the editor shows the heading that was chosen last.
    await app.eval(() => window.__qbApp.setViewMode("split"));
    await sleep(400);
    const place = await headingPlace(70);
    assert.equal(place.caretLine, 421);
    assert.ok(place.editor !== null && place.editor < place.editorHeight, JSON.stringify(place));
  });
});

describe("links", () => {
  const linkDoc = [
    "[site](https://example.com/path?q=1&x=$(id);`id`)",
    "",
    "[mail](mailto:someone@example.com)",
    "",
    "[middle](https://example.org/middle)",
    "",
    "[file](notes/other.md) [anchor](#top) <https://example.net/auto>",
  ].join("\n");

  before(async () => {
    await showSplit("links.md", linkDoc);
  });

  /** Clicks a preview link as the user's mouse would. */
  const clickLink = (selector, button = "left") => app.page.click(`#preview ${selector}`, { button });

  async function stillHere() {
    const targets = (await app.browser.targets()).filter((t) => t.type() === "page");
    assert.equal(targets.length, 1, `pages: ${targets.map((t) => t.url())}`);
    assert.ok(app.page.url().startsWith(`${APP_ORIGIN}/`), app.page.url());
    assert.equal(await app.eval(() => document.documentElement.dataset.qbReady), "1", "the same page, not a reload");
  }

  test("a click on a web or mail link opens it outside; the window stays on the page", async () => {
    const count = opened().length;
    await clickLink('a[href^="https://example.com"]');
    await clickLink('a[href^="mailto:"]');
    await clickLink('a[href="https://example.net/auto"]');
    await waitFor("the opener to be called three times", () => opened().length === count + 3, 5000);
    // One argument each, passed on unchanged (no shell ran the $(id) and `id` in it).
    assert.deepEqual(opened().slice(count), [
      "1:https://example.com/path?q=1&x=$(id);%60id%60",
      "1:mailto:someone@example.com",
      "1:https://example.net/auto",
    ]);
    await stillHere();
  });

  test("a middle click opens the link outside and no second window", async () => {
    const count = opened().length;
    await clickLink('a[href="https://example.org/middle"]', "middle");
    await waitFor("the opener", () => opened().length === count + 1, 5000);
    assert.equal(opened().at(-1), "1:https://example.org/middle");
    await stillHere();
  });

  test("relative and fragment links do nothing at all", async () => {
    const count = opened().length;
    await clickLink('a[href="notes/other.md"]');
    await clickLink('a[href="#top"]');
    // Nothing is expected to arrive; a round trip through the bridge lets any call that was sent land first.
    await app.invoke("app_path");
    await sleep(300);
    assert.equal(opened().length, count);
    await stillHere();
  });

  // New windows are refused by the same guard (see the native decision table); window.open is
  // left out here because the debugging connection pauses every new target, the popup's
  // renderer with it, and the page would hang on that pause instead of on the guard.
  test("the window refuses to navigate away: web addresses, form posts, local files", async () => {
    const count = opened().length;
    await app.eval(() => {
      window.__marker = "kept";
      const form = document.createElement("form");
      form.method = "post";
      form.action = "https://example.com/post";
      document.body.append(form);
      form.submit();
    });
    await sleep(300);
    await app.eval(() => {
      location.href = "https://example.com/away";
    });
    await sleep(300);
    await app.eval(() => {
      location.href = "file:///etc/passwd";
    });
    await sleep(300);
    await stillHere();
    assert.equal(await app.eval(() => window.__marker), "kept", "the page was not replaced");
    // Refused navigations are not handed to the opener.
    assert.equal(opened().length, count);
  });

  test("open_external refuses everything but web and mail addresses", async () => {
    const count = opened().length;
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "quillbook-app://local/", "/usr/bin/xterm", "ftp://x"]) {
      const r = await app.invoke("open_external", { url });
      assert.equal(r.ok, false, url);
      assert.match(r.error, /only http:, https: and mailto:/, url);
    }
    assert.equal((await app.invoke("open_external", {})).ok, false);
    assert.deepEqual(await app.invoke("open_external", { url: "HTTPS://EXAMPLE.COM/" }), { ok: true, value: true });
    await waitFor("the opener", () => opened().length === count + 1, 5000);
  });
});

describe("links whose opener fails", () => {
  before(async () => {
    await showSplit("failing-links.md", "[site](https://example.com/failing)");
  });
  after(() => {
    rmSync(openerMode, { force: true });
    if (existsSync(openerPid)) {
      try {
        process.kill(Number(readFileSync(openerPid, "utf8")), "SIGKILL");
      } catch {}
      rmSync(openerPid, { force: true });
    }
  });

  const toastCount = () => app.eval(() => document.querySelectorAll("#toast-host .qb-toast").length);

  test("exit status 3 or 4 is a failure: the page falls back to copying the address and says so", async () => {
    for (const status of [3, 4]) {
      writeFileSync(openerMode, String(status));
      const refused = await app.invoke("open_external", { url: "https://example.com/direct" });
      assert.equal(refused.ok, false, `status ${status}`);
      assert.match(refused.error, new RegExp(`exit status ${status}`));
      const before = await toastCount();
      const count = opened().length;
      await app.page.click("#preview a");
      await waitFor(`the fallback's toast after status ${status}`, async () => (await toastCount()) > before, 5000);
      assert.equal(opened().length, count + 1);
    }
  });

  test("exit status 0 is success, and no toast shows", async () => {
    rmSync(openerMode, { force: true });
    assert.deepEqual(await app.invoke("open_external", { url: "https://example.com/ok" }), { ok: true, value: true });
    const before = await toastCount();
    const count = opened().length;
    await app.page.click("#preview a");
    await waitFor("the opener", () => opened().length === count + 1, 5000);
    await sleep(500);
    assert.equal(await toastCount(), before);
  });

  test("an opener still running at the bound counts as started and keeps running; the page is served meanwhile", async () => {
    writeFileSync(openerMode, "running");
    const r = await app.eval(async () => {
      const invoke = window.__QB_SHELL__.core.invoke;
      const start = performance.now();
      const open = invoke("open_external", { url: "https://example.com/running" }).then(
        (value) => ({ ok: true, value, ms: performance.now() - start }),
        (error) => ({ ok: false, error: String(error) }),
      );
      // Another call while the opener runs: answered at once, the GUI thread never waits.
      const other = performance.now();
      await invoke("app_path", {});
      const otherMs = performance.now() - other;
      return { open: await open, otherMs };
    });
    assert.equal(r.open.ok, true, JSON.stringify(r));
    assert.equal(r.open.value, true);
    assert.ok(r.open.ms >= 2500, `answered after ${r.open.ms} ms`);
    assert.ok(r.otherMs < 1000, `another call took ${r.otherMs} ms`);
    const pid = Number(readFileSync(openerPid, "utf8"));
    assert.doesNotThrow(() => process.kill(pid, 0), "the opener still runs");
  });
});

describe("links without a system opener", () => {
  let bare;
  before(async () => {
    // No xdg-open anywhere on PATH.
    bare = await startApp({ env: { PATH: opener + "-missing" } });
  });
  after(async () => bare?.close());

  test("the address is copied and a toast says so", async () => {
    const result = await bare.eval(async () => {
      const copied = [];
      const write = navigator.clipboard.writeText.bind(navigator.clipboard);
      navigator.clipboard.writeText = (text) => {
        copied.push(text);
        return write(text);
      };
      const a = window.__qbApp;
      a.createDocument({ name: "l.md", text: "[site](https://example.com/x)" });
      a.active().viewMode = "split";
      document.getElementById("panes").dataset.view = "split";
      a.flushPreviewRender();
      await a.previewSettled();
      const toasts = () => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent);
      const before = toasts().length;
      document.querySelector("#preview a").click();
      const end = Date.now() + 5000;
      while (toasts().length === before && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      return { copied, toast: toasts().slice(before), url: location.href };
    });
    assert.deepEqual(result.copied, ["https://example.com/x"]);
    assert.deepEqual(result.toast, ["没能唤起浏览器，网址已复制，请手动粘贴打开"]);
    assert.ok(result.url.startsWith(APP_ORIGIN));
    const refused = await bare.invoke("open_external", { url: "https://example.com/" });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /xdg-open was not found/);
  });
});

describe("web images", () => {
  // A local https server with a throw-away certificate (the test instance ignores certificate
  // errors) and a plain http one; each records what reaches it.
  let viewer;
  let certDir;
  const servers = [];
  const requests = { https: [], http: [] };
  const IMAGE = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"><rect width="4" height="3" fill="red"/></svg>';

  const listen = (server) => new Promise((res) => server.listen(0, "127.0.0.1", () => res(server.address().port)));
  const serve = (log) => (req, res) => {
    log.push(req.url);
    res.writeHead(200, { "content-type": "image/svg+xml", "cache-control": "no-store" });
    res.end(IMAGE);
  };

  let httpsPort;
  let httpPort;
  before(async () => {
    certDir = mkdtempSync(join(tmpdir(), "qb-cert-"));
    const made = spawnSync(
      "openssl",
      ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
        "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", join(certDir, "key.pem"), "-out", join(certDir, "cert.pem")],
      { encoding: "utf8" },
    );
    assert.equal(made.status, 0, `openssl: ${made.stderr}`);
    const secure = createHttpsServer(
      { key: readFileSync(join(certDir, "key.pem")), cert: readFileSync(join(certDir, "cert.pem")) },
      serve(requests.https),
    );
    const plain = createHttpServer(serve(requests.http));
    servers.push(secure, plain);
    httpsPort = await listen(secure);
    httpPort = await listen(plain);
    viewer = await startApp({ env: { QTWEBENGINE_CHROMIUM_FLAGS: "--ignore-certificate-errors" } });
    await viewer.eval(() => {
      window.__cspViolations = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
    });
  });

  after(async () => {
    await viewer?.close();
    for (const server of servers) await new Promise((res) => server.close(res));
    if (certDir) rmSync(certDir, { recursive: true, force: true });
  });

  test("an https image loads in the preview; http and other schemes stay blocked by the page's policy", async () => {
    const text = [
      `![secure](https://127.0.0.1:${httpsPort}/secure.svg)`,
      `![plain](http://127.0.0.1:${httpPort}/plain.svg)`,
      `![plain on the https port](http://127.0.0.1:${httpsPort}/downgraded.svg)`,
      `![ftp](ftp://127.0.0.1:${httpPort}/ftp.svg)`,
    ].join("\n\n");
    const result = await viewer.eval(async (t) => {
      const a = window.__qbApp;
      a.createDocument({ name: "images.md", text: t });
      a.setViewMode("split");
      a.flushPreviewRender();
      await a.previewSettled();
      const images = [...document.querySelectorAll("#preview img")];
      const settled = (img) => img.complete;
      const end = Date.now() + 10000;
      while (!images.every(settled) && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 300));
      return {
        images: images.map((img) => ({ alt: img.alt, width: img.naturalWidth })),
        violations: window.__cspViolations,
        csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
      };
    }, text);
    assert.match(result.csp, /img-src 'self' data: blob: https:;/);
    assert.deepEqual(result.images, [
      { alt: "secure", width: 4 },
      { alt: "plain", width: 0 },
      { alt: "plain on the https port", width: 0 },
      { alt: "ftp", width: 0 },
    ]);
    assert.deepEqual(requests.https, ["/secure.svg"]);
    assert.deepEqual(requests.http, []);
    assert.deepEqual(result.violations.sort(), [
      `img-src http://127.0.0.1:${httpPort}/plain.svg`,
      `img-src http://127.0.0.1:${httpsPort}/downgraded.svg`,
      // Chromium reports a blocked address of another scheme by its scheme alone.
      "img-src ftp",
    ].sort());
  });
});
