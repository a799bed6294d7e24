// The editor host in the real web view: real key presses, the undo history across
// documents, the search panel, indentation, the read-only state, the hooks into the
// App and the hyphens drawn at soft-wrapped words.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startApp } from "./harness.mjs";

let app;
let page;

/** The editor's text. */
const value = () => app.eval(() => window.__qbApp.editor.getValue());

/** Shows `text` in the editor (as a load), puts the caret at `at` (default: the end) and focuses it. */
async function show(text, at = text.length) {
  await app.eval(
    (t, a) => {
      const editor = window.__qbApp.editor;
      editor.setValue(t);
      editor.selectRange(a, a);
      editor.focus();
    },
    text,
    at,
  );
}

/** Waits until the page has drawn two more frames (CodeMirror measures in one, the overlay may draw in the next). */
const frames = () =>
  app.eval(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));

before(async () => {
  app = await startApp();
  page = app.page;
});

after(async () => {
  await app?.close();
});

describe("typing", () => {
  test("real key presses change the active document's text and the caret", async () => {
    const id = await app.eval(() => window.__qbApp.createDocument({ name: "typing.txt", text: "" }));
    await show("");
    await page.keyboard.type("Hello");
    await page.keyboard.press("Enter");
    await page.keyboard.type("wor");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("ld");
    assert.equal(await value(), "Hello\nwold");
    const state = await app.eval(
      (docId) => {
        const a = window.__qbApp;
        return { text: a.state.docs.find((d) => d.id === docId).text, cursor: a.state.cursor };
      },
      id,
    );
    assert.equal(state.text, "Hello\nwold");
    assert.deepEqual(state.cursor, { line: 2, col: 5 });
  });

  test("Tab indents the line and Shift+Tab takes the indentation away", async () => {
    await show("alpha\nbeta", 2);
    await page.keyboard.press("Tab");
    const indented = await value();
    assert.match(indented, /^\s+alpha\nbeta$/);
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    assert.equal(await value(), "alpha\nbeta");
    // A selection over two lines indents both, and the focus stays in the editor.
    await app.eval(() => window.__qbApp.editor.selectRange(1, 8));
    await page.keyboard.press("Tab");
    assert.match(await value(), /^\s+alpha\n\s+beta$/);
    assert.ok(await app.eval(() => document.activeElement?.classList.contains("cm-content")));
  });
});

describe("undo across documents", () => {
  const pressUndo = () => page.keyboard.down("Control").then(() => page.keyboard.press("z")).then(() => page.keyboard.up("Control"));

  test("after a tab switch Ctrl+Z changes nothing in either document", async () => {
    const first = await app.eval(() => window.__qbApp.createDocument({ name: "first.txt", text: "first" }));
    await app.eval(() => {
      const editor = window.__qbApp.editor;
      editor.selectRange(5, 5);
      editor.focus();
    });
    await page.keyboard.type(" typed");
    assert.equal(await value(), "first typed");

    await app.eval(() => window.__qbApp.createDocument({ name: "second.txt", text: "second" }));
    await app.eval(() => window.__qbApp.editor.focus());
    await pressUndo();
    assert.equal(await value(), "second");

    await app.eval((id) => window.__qbApp.activate(id), first);
    await app.eval(() => window.__qbApp.editor.focus());
    await pressUndo();
    assert.equal(await value(), "first typed");
    assert.equal(await app.eval((id) => window.__qbApp.state.docs.find((d) => d.id === id).text, first), "first typed");
  });

  test("after loading another text Ctrl+Z changes nothing; after a replacement it restores the text", async () => {
    await show("draft");
    await page.keyboard.type("!");
    await show("other text");
    await pressUndo();
    assert.equal(await value(), "other text");

    await app.eval(() => window.__qbApp.editor.setValue("other words", { undoable: true }));
    await app.eval(() => window.__qbApp.editor.focus());
    await pressUndo();
    assert.equal(await value(), "other text");
    await pressUndo();
    assert.equal(await value(), "other text");
  });
});

describe("search panel", () => {
  test("Mod-h opens it at the top, in the page's language (zh-CN), with the focus in its field", async () => {
    await show("find me, find me");
    await page.keyboard.down("Control");
    await page.keyboard.press("h");
    await page.keyboard.up("Control");
    const panel = await app.eval(() => {
      const el = document.querySelector("#editor .cm-panels-top .cm-search");
      if (!el) return null;
      return {
        fields: [...el.querySelectorAll("input[type=text], input:not([type])")].map((i) => i.placeholder),
        buttons: [...el.querySelectorAll("button")].map((b) => b.textContent),
        labels: [...el.querySelectorAll("label")].map((l) => l.textContent),
        close: el.querySelector("button[name=close]")?.getAttribute("aria-label"),
        focused: document.activeElement?.hasAttribute("main-field") ?? false,
      };
    });
    assert.ok(panel, "the search panel is open at the top of the editor");
    assert.deepEqual(panel.fields, ["查找", "替换"]);
    for (const text of ["下一个", "上一个", "全选匹配", "替换", "全部替换"]) assert.ok(panel.buttons.includes(text), text);
    assert.deepEqual(panel.labels, ["区分大小写", "正则", "全字匹配"]);
    assert.equal(panel.close, "关闭");
    assert.equal(panel.focused, true);
    await page.keyboard.press("Escape");
    assert.equal(await app.eval(() => document.querySelector("#editor .cm-search")), null);
  });
});

describe("read-only state", () => {
  test("typing has no effect and the hint shows as text", async () => {
    await show("");
    const hint = "新建或打开一个文件开始编辑";
    await app.eval((h) => window.__qbApp.editor.setEditable(false, h), hint);
    try {
      await page.click("#editor .cm-content");
      await page.keyboard.type("abc");
      assert.equal(await value(), "");
      assert.equal(await app.eval(() => document.querySelector("#editor .cm-placeholder")?.textContent), hint);
      await app.eval(() => window.__qbApp.editor.insertText("x"));
      assert.equal(await value(), "");
    } finally {
      await app.eval(() => window.__qbApp.editor.setEditable(true));
    }
  });
});

describe("hooks into the App", () => {
  test("a right click reports the line and offset under the pointer", async () => {
    await show("line one\nline two\nline three");
    const point = await app.eval(() => {
      const view = window.__qbApp.editor.view;
      const rect = view.coordsAtPos(view.state.doc.line(3).from + 4);
      window.__qbContext = [];
      window.__qbApp.handleEditorContextMenu = (info) => (window.__qbContext.push(info), true);
      return { x: rect.left + 1, y: (rect.top + rect.bottom) / 2 };
    });
    try {
      await page.mouse.click(point.x, point.y, { button: "right" });
      const seen = await app.eval(() => window.__qbContext);
      assert.equal(seen.length, 1);
      assert.equal(seen[0].line, 3);
      assert.ok(seen[0].columnOffset === 4 || seen[0].columnOffset === 5, `offset ${seen[0].columnOffset}`);
      assert.equal(Math.round(seen[0].x), Math.round(point.x));
    } finally {
      await app.eval(() => delete window.__qbApp.handleEditorContextMenu);
    }
  });

  test("a paste goes through the App's paste hook", async () => {
    await show("a__b", 2);
    const result = await app.eval(() => {
      const a = window.__qbApp;
      a.handlePaste = (text, html) => `<${text}|${html}>`;
      try {
        const data = new DataTransfer();
        data.setData("text/plain", "p");
        data.setData("text/html", "<b>p</b>");
        const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
        a.editor.view.contentDOM.dispatchEvent(event);
        return { text: a.editor.getValue(), prevented: event.defaultPrevented };
      } finally {
        delete a.handlePaste;
      }
    });
    assert.deepEqual(result, { text: "a_<p|<b>p</b>>_b", prevented: true });
  });

  test("scrolling the editor reports the scroll offset", async () => {
    await show(Array.from({ length: 400 }, (_, i) => `line ${i + 1}`).join("\n"), 0);
    await app.eval(() => {
      window.__qbApp.scrollSource = null;
      window.__qbApp.editor.view.scrollDOM.scrollTop = 1500;
    });
    await frames();
    const { remembered, top } = await app.eval(() => ({
      remembered: window.__qbApp.lastEditorScrollTop,
      top: window.__qbApp.editor.scrollTop(),
    }));
    assert.ok(top > 0);
    assert.equal(remembered, top);
  });
});

describe("the view's geometry", () => {
  const longText = Array.from({ length: 400 }, (_, i) => `line ${i + 1}`).join("\n");

  test("scrollToRatio spans the scrollable height and firstVisible follows it", async () => {
    await show(longText, 0);
    // The new text's height is known once the editor has measured it; on a loaded machine that
    // can take longer than the call that loaded it.
    await frames();
    const seen = await app.eval(async () => {
      const editor = window.__qbApp.editor;
      const scroller = editor.view.scrollDOM;
      const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      editor.scrollToRatio(2);
      await settle();
      const bottom = { top: editor.scrollTop(), max: scroller.scrollHeight - scroller.clientHeight };
      editor.scrollToRatio(0.5);
      await settle();
      const middle = {
        top: editor.scrollTop(),
        // Measured lines can change the height once they are shown; the ratio is of the height at the time.
        max: scroller.scrollHeight - scroller.clientHeight,
        first: editor.firstVisible(),
        lineHeight: editor.view.defaultLineHeight,
      };
      editor.scrollToRatio(-1);
      await settle();
      return { bottom, middle, top: editor.scrollTop(), first: editor.firstVisible() };
    });
    assert.equal(seen.bottom.top, seen.bottom.max);
    // Lines measured once shown change the height a little after the scroll.
    assert.ok(Math.abs(seen.middle.top - seen.middle.max / 2) <= seen.middle.max * 0.03, JSON.stringify(seen.middle));
    assert.equal(seen.top, 0);
    assert.equal(seen.first.line, 1);
    // Halfway down, the first visible line is the one cut by the scroller's top edge.
    const expected = 1 + Math.floor(seen.middle.top / seen.middle.lineHeight);
    assert.ok(Math.abs(seen.middle.first.line - expected) <= 2, `line ${seen.middle.first.line}, about ${expected}`);
    assert.ok(seen.middle.first.y <= 0 && seen.middle.first.y > -seen.middle.lineHeight, `y ${seen.middle.first.y}`);
  });

  test("cursorOffset is null for a caret scrolled out of view until ensureCursorVisible brings it back", async () => {
    await show(longText, 0);
    const seen = await app.eval(async () => {
      const editor = window.__qbApp.editor;
      const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const inView = editor.cursorOffset();
      editor.scrollToRatio(1);
      await settle();
      const scrolledAway = editor.cursorOffset();
      editor.ensureCursorVisible();
      await settle();
      return { inView, scrolledAway, back: editor.cursorOffset(), height: editor.view.scrollDOM.clientHeight };
    });
    assert.equal(seen.inView.line, 1);
    assert.ok(seen.inView.y >= 0 && seen.inView.y < 40, `y ${seen.inView.y}`);
    assert.equal(seen.scrolledAway, null);
    assert.equal(seen.back.line, 1);
    assert.ok(seen.back.y >= 0 && seen.back.y < seen.height, `y ${seen.back.y}`);
  });

  test("loading another text shows its start, whatever the previous one was scrolled to", async () => {
    await show(longText, 0);
    const top = await app.eval(async (text) => {
      const editor = window.__qbApp.editor;
      const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      editor.scrollToRatio(0.7);
      await settle();
      editor.setValue(text.replaceAll("line", "row"));
      await settle();
      return { scrollTop: editor.scrollTop(), first: editor.firstVisible()?.line, head: editor.view.state.selection.main.head };
    }, longText);
    assert.deepEqual(top, { scrollTop: 0, first: 1, head: 0 });
  });

  test("visibleColumns characters fit on one row of a line", async () => {
    const seen = await app.eval(async () => {
      const editor = window.__qbApp.editor;
      const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      // A short text, so that no scroll bar takes a part of the width.
      editor.setValue("x");
      await settle();
      const columns = editor.visibleColumns();
      const width = editor.view.contentDOM.clientWidth;
      editor.setValue("x".repeat(columns) + "\nx");
      await settle();
      const [full, short] = [...editor.view.contentDOM.querySelectorAll(".cm-line")].map((l) => l.getBoundingClientRect().height);
      return { columns, full, short, width, charWidth: editor.view.defaultCharacterWidth };
    });
    assert.ok(seen.columns > 20);
    // The line's padding is all that is left out.
    assert.ok(seen.columns >= Math.floor(seen.width / seen.charWidth) - 3, JSON.stringify(seen));
    assert.equal(seen.full, seen.short, "a line of visibleColumns characters does not wrap");
  });

  test("with the visible part of the window smaller than the window, the caret is kept inside it", async () => {
    await show(longText, 0);
    const client = await page.createCDPSession();
    // Zooming in leaves a visual viewport smaller than the window, as an on-screen keyboard does.
    await client.send("Emulation.setPageScaleFactor", { pageScaleFactor: 2 });
    try {
      await page.waitForFunction(() => innerHeight - visualViewport.height > 1);
      for (const offset of [3000, 1200, 2500]) {
        const seen = await app.eval(async (at) => {
          const editor = window.__qbApp.editor;
          editor.selectRange(at, at);
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          const rect = editor.view.coordsAtPos(at);
          return { top: rect?.top, bottom: rect?.bottom, low: visualViewport.offsetTop, high: visualViewport.offsetTop + visualViewport.height };
        }, offset);
        assert.ok(seen.top >= seen.low + 8 && seen.bottom <= seen.high - 8, `caret at ${offset}: ${JSON.stringify(seen)}`);
      }
    } finally {
      await client.send("Emulation.setPageScaleFactor", { pageScaleFactor: 1 });
      await client.detach();
    }
  });
});

describe("wrap hyphens", () => {
  /** The hyphens drawn for `text`, with the content's right edge. */
  async function hyphensFor(text) {
    await show(text, 0);
    await frames();
    return app.eval(() => {
      const editor = document.querySelector("#editor .cm-editor");
      const box = editor.getBoundingClientRect();
      const content = editor.querySelector(".cm-content").getBoundingClientRect();
      const marks = [...editor.querySelectorAll(".cm-wrap-hyphen-layer .cm-wrap-hyphen")];
      return {
        count: marks.length,
        texts: [...new Set(marks.map((m) => m.textContent))],
        lefts: marks.map((m) => parseFloat(m.style.left) + box.left),
        contentRight: content.right,
      };
    });
  }

  test("a long word of letters and digits split by wrapping gets hyphens at the right edge", async () => {
    const drawn = await hyphensFor("a1b2c3d4e5".repeat(60));
    assert.ok(drawn.count >= 2, `hyphens: ${drawn.count}`);
    assert.deepEqual(drawn.texts, ["-"]);
    for (const left of drawn.lefts) assert.ok(left > drawn.contentRight - 40 && left <= drawn.contentRight + 1, `left ${left}`);
  });

  for (const [name, text] of [
    ["wraps at spaces", "word ".repeat(400)],
    ["wraps after hyphens", "abcdefghi-".repeat(120)],
    ["wraps between CJK characters", "中文".repeat(400)],
  ]) {
    test(`none where the text ${name}`, async () => {
      assert.equal((await hyphensFor(text)).count, 0);
    });
  }

  test("none with word wrap off", async () => {
    await app.eval(() => window.__qbApp.editor.setWordWrap(false));
    try {
      assert.equal((await hyphensFor("a1b2c3d4e5".repeat(60))).count, 0);
    } finally {
      await app.eval(() => window.__qbApp.editor.setWordWrap(true));
    }
    assert.ok((await hyphensFor("a1b2c3d4e5".repeat(60))).count >= 2);
  });
});
