// The print layout in the real web view: blocks cut into A4 sheets as the engine lays them out
// (no sheet runs over its body, the sheets hold the document's text and nothing is lost at a
// cut), and the print preview with its settings, page range and ways to close.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startApp, waitFor } from "./harness.mjs";

let app;

before(async () => {
  app = await startApp();
  await app.eval(async () => {
    const print = await window.__qbApp.printModule();
    const host = document.getElementById("print-host");
    const squash = (s) => s.replace(/\s+/g, "");
    /**
     * Lays `text` out as a document of `mode` (or `html` as rendered Markdown) and reports
     * each sheet: its text, whether its blocks run over its body, and its header and footer.
     */
    window.__pl = {
      print,
      squash,
      layout({ text = "", mode = "markdown", html = null, name = "doc.md", settings = {} }) {
        const full = { ...print.loadPrintSettings(), ...settings };
        if (html !== null) {
          host.replaceChildren();
          const body = document.createElement("div");
          body.className = "markdown-body";
          body.innerHTML = html;
          host.append(body);
          host.classList.add("print-measuring");
          print.paginatePrintHost(host, { docName: name, settings: full });
        } else {
          print.preparePrint(host, { name, mode, text }, { breaks: true, settings: full });
          host.classList.add("print-measuring");
        }
        const sheets = print.sheetElements(host).map((page) => {
          const content = page.querySelector(".print-page-content");
          const body = page.querySelector(".print-page-body");
          return {
            text: content.textContent,
            html: content.innerHTML,
            blocks: [...content.children].map((c) => c.tagName),
            over: content.offsetHeight - body.clientHeight,
            bodyWidth: body.clientWidth,
            bodyHeight: body.clientHeight,
            head: page.querySelector(".print-page-head").hidden ? null : page.querySelector(".print-page-head").textContent,
            name: page.querySelector(".print-page-name").hidden ? null : page.querySelector(".print-page-name").textContent,
            pageNo: page.querySelector(".print-page-no").hidden ? null : page.querySelector(".print-page-no").textContent,
            foot: page.querySelector(".print-page-foot").hidden ? null : page.querySelector(".print-page-foot").textContent,
            firstBlankLine: content.firstElementChild?.tagName === "PRE" && /^\n/.test(content.firstElementChild.textContent),
          };
        });
        // Sizes of pictures as drawn.
        const pictures = [...host.querySelectorAll("img, svg")].map((p) => {
          const r = p.getBoundingClientRect();
          return { tag: p.tagName.toLowerCase(), width: r.width, height: r.height, markup: p.tagName === "svg" ? p.outerHTML : "" };
        });
        host.classList.remove("print-measuring");
        return { sheets, pictures };
      },
      /** The text the rendered Markdown holds, as one string without white space. */
      renderedText(text) {
        const div = document.createElement("div");
        div.innerHTML = print.printHtml(text, { breaks: true });
        return squash(div.textContent);
      },
    };
  });
});

after(async () => app?.close());

const layout = (input) => app.eval((i) => window.__pl.layout(i), input);
const squash = (s) => s.replace(/\s+/g, "");
const words = (n, seed = 1) => {
  const list = ["alpha", "beta", "gamma", "delta", "sheet", "margin", "print", "quill"];
  let s = seed;
  return Array.from({ length: n }, () => list[(s = (s * 1103515245 + 12345) % 2147483648) % list.length]).join(" ");
};

/** No sheet's blocks run over its body (by more than rounding). */
function assertNoOverflow(result, allowed = () => false) {
  result.sheets.forEach((sheet, i) => {
    if (allowed(sheet, i)) return;
    assert.ok(sheet.over <= 1, `sheet ${i + 1} runs ${sheet.over} px over its body: ${sheet.blocks.join(",")}`);
  });
}

const sheetText = (result) => squash(result.sheets.map((s) => s.text).join(""));

describe("cutting blocks into sheets", () => {
  test("a long mixed document fills sheets without running over them and keeps all its text", async () => {
    const parts = ["# Report", ""];
    for (let i = 0; i < 40; i++) {
      parts.push(`## Part ${i}`, "", words(120, i), "", "中文段落，".repeat(60) + "。", "");
      parts.push("- " + words(10, i), "- " + words(12, i + 1), "  1. " + words(8, i + 2), "");
      parts.push("```js", ...Array.from({ length: 12 }, (_, k) => `const v${k} = ${k * i}; // ${words(4, k)}`), "```", "");
      parts.push("| a | b |", "|---|---|", ...Array.from({ length: 6 }, (_, k) => `| ${k} | ${words(5, k + i)} |`), "");
      parts.push(`> ${words(30, i)}`, "", "$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$$", "");
    }
    const text = parts.join("\n");
    const result = await layout({ text });
    assert.ok(result.sheets.length > 20, `${result.sheets.length} sheets`);
    assertNoOverflow(result);
    assert.equal(sheetText(result), await app.eval((t) => window.__pl.renderedText(t), text));
    // A sheet is filled before the next begins: no sheet but the last is less than half full.
    const fill = result.sheets.slice(0, -1).map((s) => s.over + s.bodyHeight);
    assert.ok(fill.every((h, i) => h > result.sheets[i].bodyHeight / 2), `fills ${fill}`);
  });

  test("a paragraph is cut after its last full stop within 600 characters, else at 600", async () => {
    const r = await app.eval(() => {
      const { print } = window.__pl;
      const p = (text) => {
        const el = document.createElement("p");
        el.textContent = text;
        return print.splitParagraph(el).map((piece) => piece.textContent.length);
      };
      const sentence = "文".repeat(97) + "。"; // 98 characters
      return { sentences: p(sentence.repeat(16)), hard: p("文".repeat(1500)), short: p("文".repeat(600)) };
    });
    assert.deepEqual(r.sentences, [588, 588, 392]);
    assert.deepEqual(r.hard, [600, 600, 300]);
    assert.deepEqual(r.short, [600], "600 characters are one piece");
  });

  test("tables, lists and code split by their rules", async () => {
    const r = await app.eval(() => {
      const { print } = window.__pl;
      const block = (html) => {
        const div = document.createElement("div");
        div.innerHTML = print.printHtml(html, { breaks: true });
        return div.firstElementChild;
      };
      const table = (rows) =>
        block(["| n | v |", "|---|---|", ...Array.from({ length: rows }, (_, i) => `| ${i} | x |`)].join("\n"));
      const pieces = (el) => print.splitPrintBlock(el);
      const lines = (n, final) => block("```\n" + Array.from({ length: n }, (_, i) => `l${i}`).join("\n") + (final ? "\n" : "") + "\n```");
      const rows45 = pieces(table(45)).map((w) => ({
        wrapped: w.classList.contains("table-wrap"),
        head: w.querySelectorAll("thead th").length,
        rows: w.querySelectorAll("tbody tr").length,
      }));
      const list = pieces(block("5. a\n6. b\n7. c")).map((l) => l.getAttribute("start"));
      const code40 = pieces(lines(40, false)).length;
      const code41 = pieces(lines(41, false)).map((p) => p.textContent.split("\n").length - 1);
      const oneLine = pieces(block("```\n" + "x".repeat(1000) + "\n```"));
      const plainPre = document.createElement("pre");
      plainPre.className = "print-text";
      plainPre.textContent = "y".repeat(900);
      return {
        rows45,
        rows2: pieces(table(2)).length,
        list,
        code40,
        code41,
        oneLine: oneLine.length,
        plain: pieces(plainPre).map((p) => p.textContent.length),
      };
    });
    assert.deepEqual(r.rows45, [
      { wrapped: true, head: 2, rows: 20 },
      { wrapped: true, head: 2, rows: 20 },
      { wrapped: true, head: 2, rows: 5 },
    ]);
    assert.equal(r.rows2, 1, "a table of two rows stays whole");
    assert.deepEqual(r.list, ["5", "6", "7"]);
    assert.equal(r.code40, 1, "40 lines and the final line feed are one run");
    assert.deepEqual(r.code41, [40, 1]);
    assert.equal(r.oneLine, 1, "a code block's one line ends with a line feed: no 400-character split");
    assert.deepEqual(r.plain, [400, 400, 100]);
  });

  test("a code block taller than a sheet is cut again, by lines and then by 400 characters", async () => {
    const longLines = "```\n" + Array.from({ length: 40 }, (_, i) => `${i} ` + "w".repeat(600)).join("\n") + "\n```";
    const oneLine = "```\n" + "z".repeat(5000) + "\n```";
    for (const [name, text] of [["forty long lines", longLines], ["one line of 5,000 characters", oneLine]]) {
      const result = await layout({ text });
      assertNoOverflow(result);
      assert.equal(sheetText(result), squash(text.replace(/```/g, "")), name);
    }
    const huge = await layout({ text: "```\n" + "q".repeat(200000) + "\n```" });
    assert.ok(huge.sheets.length > 5, `${huge.sheets.length} sheets`);
    assertNoOverflow(huge);
    assert.equal(sheetText(huge), "q".repeat(200000));
  });

  test("an emoji at a cut stays whole", async () => {
    const emoji = "😀";
    const family = "👨‍👩‍👧";
    const paragraphs = await app.eval(
      (e, f) => {
        const { print } = window.__pl;
        const cut = (text) => {
          const p = document.createElement("p");
          p.textContent = text;
          return print.splitParagraph(p).map((piece) => piece.textContent);
        };
        return { pair: cut("x".repeat(599) + e + "y".repeat(700)), joined: cut("x".repeat(597) + f + "y".repeat(700)) };
      },
      emoji,
      family,
    );
    assert.deepEqual(paragraphs.pair.map((t) => t.length), [599, 600, 102]);
    assert.ok(paragraphs.pair[1].startsWith(emoji));
    assert.ok(paragraphs.joined[1].startsWith(family), "the joined emoji opens the second piece");
    const cases = [
      { name: "a long paragraph", text: ("x".repeat(599) + emoji + "y ".repeat(350)).repeat(12) },
      { name: "a code line at 400", text: "```\n" + "x".repeat(399) + emoji + "y".repeat(5000) + "\n```" },
      { name: "a plain line at 400", mode: "plain", text: "x".repeat(399) + emoji + "y".repeat(8000) },
    ];
    for (const c of cases) {
      const r = await app.eval((input) => {
        const { print } = window.__pl;
        const host = document.getElementById("print-host");
        print.preparePrint(host, { name: "e.md", mode: input.mode ?? "markdown", text: input.text }, { breaks: true });
        // Every piece's text on its own: a cut inside a pair leaves a lone surrogate.
        const pieces = [...host.querySelectorAll(".print-page-content > *")].map((el) => el.textContent);
        return pieces.map((t) => ({ lone: /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(t), t }));
      }, c);
      assert.ok(r.length > 1, `${c.name}: cut into ${r.length}`);
      assert.ok(r.every((p) => !p.lone), `${c.name}: a piece holds half a character`);
      const joined = r.map((p) => p.t).join("");
      const wanted = c.text.replace(/```\n?/g, "");
      assert.equal(squash(joined), squash(wanted), c.name);
    }
  });

  test("block quotes and list items taller than a sheet are cut along their children", async () => {
    const quote = Array.from({ length: 70 }, (_, i) => `> ${words(40, i)}\n>`).join("\n");
    const item = "1. " + words(30) + "\n\n" + Array.from({ length: 50 }, (_, i) => `   ${words(40, i)}\n`).join("\n") + "\n   - " + words(20);
    const tight = "- " + "长".repeat(12000);
    for (const [name, text] of [["a block quote", quote], ["a list item", item], ["a tight item of one long text", tight]]) {
      const result = await layout({ text });
      assert.ok(result.sheets.length > 1, `${name}: ${result.sheets.length} sheet(s)`);
      assertNoOverflow(result);
      assert.equal(sheetText(result), await app.eval((t) => window.__pl.renderedText(t), text), name);
    }
  });

  test("only a picture, a formula or a table row runs over; a heading or inline code is cut", async () => {
    const tallFormula = "$$\\begin{matrix}" + Array.from({ length: 120 }, (_, i) => `${i}`).join("\\\\") + "\\end{matrix}$$";
    const heading = "# " + words(900);
    const code = "`" + "c".repeat(9000) + "`";
    const cells = "| a |\n|---|\n| " + "很长的单元格".repeat(2500) + " |";
    const formula = await layout({ text: "before\n\n" + tallFormula + "\n\nafter" });
    const clipped = formula.sheets.filter((s) => s.over > 1);
    assert.equal(clipped.length, 1, "the formula's sheet only");
    assert.deepEqual(clipped[0].blocks, ["P"]);
    for (const [name, text] of [["a long heading", heading], ["long inline code", code]]) {
      const result = await layout({ text });
      assert.ok(result.sheets.length > 1, name);
      assertNoOverflow(result);
      assert.equal(sheetText(result), await app.eval((t) => window.__pl.renderedText(t), text), name);
    }
    const row = await layout({ text: cells });
    assert.equal(row.sheets.length, 1, "one table row stays whole");
  });

  test("pictures are held to the body's width and height", async () => {
    const svg = '<figure><svg xmlns="http://www.w3.org/2000/svg" width="740" height="300" viewBox="0 0 740 300"><rect width="740" height="300" fill="#ccc"/></svg><figcaption>wire</figcaption></figure>';
    const tall = '<p><img alt="tall" src="data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%22600%22 height=%223000%22/%3E" width="600" height="3000"></p>';
    const wide = '<p><img alt="wide" src="data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%222000%22 height=%22500%22/%3E" width="2000" height="500"></p>';
    const result = await layout({ html: `<p>a</p>${svg}${tall}${wide}` });
    const { bodyWidth, bodyHeight } = result.sheets[0];
    assert.equal(result.pictures.length, 3);
    for (const p of result.pictures) {
      assert.ok(p.width <= bodyWidth + 0.5, `${p.tag} ${p.width} px wide in a body of ${bodyWidth}`);
      assert.ok(p.height <= bodyHeight, `${p.tag} ${p.height} px tall in a body of ${bodyHeight}`);
    }
    assertNoOverflow(result);
  });

  test("a wireframe diagram keeps to the body and to the light palette, in the dark theme too", async () => {
    const spec = {
      version: 1,
      w: 720,
      h: 260,
      pad: 12,
      gap: 10,
      root: {
        dir: "row",
        children: [
          { size: 180, title: "侧栏", lines: ["类型", "集合"] },
          { size: "grow", title: "文件列表", lines: ["a.md", "b.xlsx"] },
          { size: 220, title: "预览", lines: ["缩略图"] },
        ],
      },
    };
    const theme = await app.eval(() => document.documentElement.dataset.theme);
    await app.eval(() => (document.documentElement.dataset.theme = "dark"));
    try {
      const result = await layout({ text: "diagram\n\n```wire\n" + JSON.stringify(spec, null, 2) + "\n```\n" });
      const svg = result.pictures.find((p) => p.tag === "svg");
      assert.ok(svg, "the fence is drawn");
      assert.ok(svg.width <= result.sheets[0].bodyWidth + 0.5, `${svg.width} px in a body of ${result.sheets[0].bodyWidth}`);
      // The light palette's paper and ink, none of the dark one's.
      assert.match(svg.markup, /#fbf8f1/i);
      assert.doesNotMatch(svg.markup, /#1b1d20/i);
    } finally {
      await app.eval((t) => (document.documentElement.dataset.theme = t), theme);
    }
  });

  test("plain text: chunks fill sheets, a long line is cut at 400, no sheet opens with a blank line", async () => {
    const lines = [];
    for (let i = 0; i < 900; i++) lines.push(i % 7 === 0 ? "" : i % 11 === 0 ? "" : `${i} ${words(6, i)}`);
    lines.splice(300, 0, "L".repeat(30000));
    const text = lines.join("\n");
    const result = await layout({ text, mode: "plain", name: "log.txt" });
    assertNoOverflow(result);
    assert.equal(sheetText(result), squash(text));
    assert.ok(result.sheets.every((s) => !s.firstBlankLine), "a sheet opens with a blank line");
    assert.ok(result.sheets.every((s) => s.blocks.every((b) => b === "PRE")));
  });
});

describe("headers and footers", () => {
  for (const c of [
    { name: "the defaults", settings: {}, sheet: { name: "notes.md", pageNo: "第 1 页 / 共 1 页", foot: "Quillbook" } },
    { name: "an unknown placeholder is empty and the blank trimmed", settings: { headerText: "{title} - {who}" }, sheet: { name: "notes.md -" } },
    { name: "header and page number off hide the header", settings: { header: false, pageNumber: false }, sheet: { head: null, name: null, pageNo: null, foot: "Quillbook" } },
    { name: "the footer off hides the footer", settings: { footer: false }, sheet: { foot: null, name: "notes.md" } },
    { name: "an empty page number is hidden alone", settings: { pageNumberFormat: "  " }, sheet: { pageNo: null, name: "notes.md" } },
  ]) {
    test(c.name, async () => {
      const result = await layout({ text: "# Notes\n\ntext", name: "notes.md", settings: c.settings });
      assert.equal(result.sheets.length, 1);
      for (const [key, value] of Object.entries(c.sheet)) assert.equal(result.sheets[0][key], value, key);
    });
  }

  test("an empty document is one sheet with its header and footer", async () => {
    for (const [mode, text] of [["markdown", "   \n\n"], ["plain", ""]]) {
      const result = await layout({ text, mode, name: "empty.md" });
      assert.equal(result.sheets.length, 1, mode);
      assert.equal(squash(result.sheets[0].text), "");
      assert.equal(result.sheets[0].name, "empty.md");
      assert.equal(result.sheets[0].foot, "Quillbook");
    }
  });

  test("a margin of 25 mm is the sheet's padding, and more sheets follow", async () => {
    const text = Array.from({ length: 60 }, (_, i) => words(40, i)).join("\n\n");
    const at15 = await layout({ text, settings: { margin: 15 } });
    const at25 = await layout({ text, settings: { margin: 25 } });
    assert.ok(at25.sheets.length > at15.sheets.length, `${at15.sheets.length} -> ${at25.sheets.length}`);
    // 297 mm less two margins, at 96 px to the inch.
    assert.ok(Math.abs(at25.sheets[0].bodyHeight - ((297 - 50) / 25.4) * 96) < 1.5, `${at25.sheets[0].bodyHeight}`);
    assertNoOverflow(at25);
  });
});

describe("the print preview", () => {
  const state = () =>
    app.eval(() => {
      const o = document.querySelector(".print-preview");
      if (!o) return null;
      const pages = o.querySelector(".print-preview-pages");
      return {
        count: document.querySelectorAll(".print-preview").length,
        hint: o.querySelector(".print-preview-bar .pp-hint").textContent,
        margin: o.querySelector(".pp-field .pp-label").textContent,
        error: o.querySelector(".pp-error").hidden ? null : o.querySelector(".pp-error").textContent,
        invalid: o.querySelector(".pp-pages input").classList.contains("invalid"),
        range: o.querySelector(".pp-pages input").value,
        zoom: Number(o.querySelector(".print-preview-stage").style.zoom),
        sheets: pages.querySelectorAll(".print-page").length,
        copyHasId: pages.id !== "",
        firstName: pages.querySelector(".print-page-name").textContent,
        headHidden: pages.querySelector(".print-page-head").hidden,
        bars: [...o.querySelectorAll(".print-preview-bar > *")].map((e) => e.className || e.tagName),
        focusInside: o.contains(document.activeElement),
      };
    });

  async function openOn(text) {
    await app.eval(async (t) => {
      localStorage.removeItem("print.settings");
      const a = window.__qbApp;
      a.createDocument({ name: "preview.md", text: t });
      await a.printDocument();
    }, text);
    await waitFor("the preview", () => state(), 5000);
  }

  const longText = Array.from({ length: 50 }, (_, i) => `## ${i}\n\n${words(60, i)}`).join("\n\n");

  test("Ctrl+P shows the document's sheets first; the fields and buttons are in place", async () => {
    await app.eval(() => window.__qbApp.createDocument({ name: "keys.md", text: "# Keys\n\nbody" }));
    await app.page.keyboard.down("Control");
    await app.page.keyboard.press("p");
    await app.page.keyboard.up("Control");
    const s = await waitFor("the preview", () => state(), 5000);
    assert.equal(s.count, 1);
    assert.equal(s.sheets, 1);
    assert.equal(s.copyHasId, false);
    assert.equal(s.firstName, "keys.md");
    assert.equal(s.margin, "边距 15mm");
    assert.equal(s.hint, "共 1 页");
    assert.ok(s.focusInside, "the focus is in the preview");
    assert.deepEqual(s.bars, ["pp-title", "pp-field", "pp-field pp-pages", "qb-btn btn-ink pp-mini", "pp-hint", "pp-error", "pp-spacer", "qb-btn btn-accent", "qb-btn btn-ink"]);
    // Nothing printed: no native dialog waits.
    assert.equal((await app.invoke("test_dialog_state")).value, null);
    await app.page.keyboard.press("Escape");
    assert.equal(await state(), null);
  });

  test("the margin slider lays out again once, on release, and the count follows", async () => {
    await openOn(longText);
    const before = await state();
    const r = await app.eval(async () => {
      const print = await window.__qbApp.printModule();
      const input = document.querySelector(".print-preview input[type=range]");
      let layouts = 0;
      const host = document.getElementById("print-host");
      const watch = new MutationObserver(() => layouts++);
      watch.observe(host, { childList: true });
      for (const v of [18, 22, 25]) {
        input.value = String(v);
        input.dispatchEvent(new Event("input"));
      }
      const whileDragging = { layouts, label: document.querySelector(".print-preview .pp-label").textContent, stored: localStorage.getItem("print.settings") };
      input.dispatchEvent(new Event("change"));
      await new Promise((r) => setTimeout(r, 50));
      watch.disconnect();
      return { whileDragging, layoutsAfter: layouts, stored: JSON.parse(localStorage.getItem("print.settings")).margin, loaded: print.loadPrintSettings().margin };
    });
    assert.deepEqual(r.whileDragging, { layouts: 0, label: "边距 25mm", stored: null });
    assert.ok(r.layoutsAfter >= 1);
    assert.equal(r.stored, 25);
    const after = await state();
    assert.ok(after.sheets > before.sheets, `${before.sheets} -> ${after.sheets}`);
    assert.equal(after.hint, `共 ${after.sheets} 页`);
    await app.eval(() => document.querySelector(".print-preview .btn-ink:last-child").click());
    assert.equal(await state(), null);
  });

  test("templates and switches apply on change; the header hides with both parts off", async () => {
    await openOn("# T\n\nx");
    await app.eval(() => {
      const [header] = document.querySelectorAll(".print-preview .pp-text");
      header.value = "{title} / {date}";
      header.dispatchEvent(new Event("change"));
    });
    await waitFor("the new header", async () => /^preview\.md \/ \d{4}-\d\d-\d\d$/.test((await state()).firstName), 3000);
    await app.eval(() => {
      const [header, pageNumber] = document.querySelectorAll(".print-preview .pp-check input");
      header.checked = false;
      header.dispatchEvent(new Event("change"));
      pageNumber.checked = false;
      pageNumber.dispatchEvent(new Event("change"));
    });
    await waitFor("the hidden header", async () => (await state()).headHidden, 3000);
    assert.deepEqual(
      await app.eval(() => {
        const s = JSON.parse(localStorage.getItem("print.settings"));
        return [s.header, s.pageNumber, s.footer];
      }),
      [false, false, true],
    );
    // A press on the backdrop itself closes; one on the sheets does not.
    await app.eval(() => {
      document.querySelector(".print-preview .print-page").dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    assert.notEqual(await state(), null);
    await app.eval(() => {
      const o = document.querySelector(".print-preview");
      o.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    assert.equal(await state(), null);
  });

  test("the zoom follows the window: half size, the floor and never above 1", async () => {
    await openOn("x");
    const zoomAt = async (width) => {
      await app.invoke("test_resize_window", { width, height: 800 });
      return waitFor(`the zoom at ${width}`, async () => {
        const z = await app.eval(() => {
          const body = document.querySelector(".print-preview-body");
          return { zoom: Number(document.querySelector(".print-preview-stage").style.zoom), width: body.clientWidth, inner: innerWidth };
        });
        const expected = Math.min(1, Math.max(0.3, (z.width - 48) / 794));
        return z.inner === width && Math.abs(z.zoom - expected) < 0.002 ? z : null;
      }, 3000);
    };
    const wide = await zoomAt(1400);
    assert.equal(wide.zoom, 1);
    const narrow = await zoomAt(700);
    assert.ok(Math.abs(narrow.zoom - (narrow.width - 48) / 794) < 0.002, JSON.stringify(narrow));
    assert.equal(
      await app.eval(async () => (await window.__qbApp.printModule()).previewZoom(238 + 48 - 1)),
      0.3,
    );
    assert.equal(await app.eval(async () => (await window.__qbApp.printModule()).previewZoom(397 + 48)), 0.5);
    await app.invoke("test_resize_window", { width: 1200, height: 800 });
    await app.page.keyboard.press("Escape");
  });

  test("Current page, an invalid range that keeps the preview open, and Print with a range", async () => {
    await openOn(longText);
    const count = (await state()).sheets;
    assert.ok(count >= 4);
    await app.eval(() => {
      const body = document.querySelector(".print-preview-body");
      const third = document.querySelectorAll(".print-preview-pages .print-page")[2];
      body.scrollTop += third.getBoundingClientRect().top - body.getBoundingClientRect().top + 40;
      document.querySelector(".print-preview .pp-mini").click();
    });
    assert.equal((await state()).range, "3");
    await app.eval(() => {
      const input = document.querySelector(".print-preview .pp-pages input");
      input.value = "0";
      document.querySelector(".print-preview .btn-accent").click();
    });
    let s = await state();
    assert.ok(s.invalid);
    assert.equal(s.error, `页码超出范围（共 ${count} 页）或格式不对，如 1-3,5`);
    await app.eval(() => {
      const input = document.querySelector(".print-preview .pp-pages input");
      input.value = "2-3";
      input.dispatchEvent(new Event("input"));
    });
    s = await state();
    assert.equal(s.invalid, false);
    assert.equal(s.error, null);
    // Print: the preview closes and the PDF of the sheets goes to the print dialog, preset.
    await app.eval(() => document.querySelector(".print-preview .btn-accent").click());
    assert.equal(await state(), null);
    const dialog = await waitFor("the print dialog", async () => (await app.invoke("test_dialog_state")).value, 20000);
    assert.equal(dialog.kind, "print");
    assert.equal(dialog.range, "range");
    assert.deepEqual([dialog.fromPage, dialog.toPage, dialog.maxPage], [2, 3, count]);
    await app.invoke("test_dialog_answer", { path: null });
    await waitFor("the dialog to close", async () => (await app.invoke("test_dialog_state")).value === null, 5000);
    // Cancelled: no toast, no fallback.
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await app.eval(() => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent)), []);
  });

  test("one preview at a time", async () => {
    await openOn("a");
    await app.eval(async () => window.__qbApp.printDocument());
    assert.equal((await state()).count, 1);
    await app.page.keyboard.press("Escape");
  });
});
