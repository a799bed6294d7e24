// The main window as a user meets it on an X desktop (Xvfb with openbox): no web-engine menu or
// navigation of its own, Cut/Copy/Paste against the real X clipboard, the window's title, the
// native dialogs in the interface language with the names they write, and the interface's
// faces and bars down to the smallest window.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { sleep, startApp, waitFor } from "./harness.mjs";
import { startXSession, xSessionUnavailable } from "./xsession.mjs";

const LANGUAGES = ["zh-CN", "en", "de", "fr"];

/** Clicks a top menu and one of its items, by their text keys, as the user's pointer would. */
async function chooseMenu(page, menuKey, itemKey) {
  const centre = async (selector) => {
    const handle = await page.waitForSelector(selector, { visible: true, timeout: 5000 });
    const box = await handle.boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const button = await centre(`#menubar [data-menu="${menuKey}"] > .qb-menu-button`);
  await page.mouse.click(button.x, button.y);
  const item = await centre(`#menubar [data-menu="${menuKey}"].qb-open .qb-menu-item[data-key="${itemKey}"]`);
  await page.mouse.click(item.x, item.y);
}

/** Puts `text` in the active document and selects [from, to). */
async function textWithSelection(app, text, from, to) {
  await app.eval(
    (t, a, h) => {
      const qb = window.__qbApp;
      qb.setDocumentText(t);
      qb.editor.view.dispatch({ selection: { anchor: a, head: h } });
      qb.editor.view.focus();
    },
    text,
    from,
    to,
  );
}

const activeText = (app) => app.eval(() => window.__qbApp.active().text);
const toasts = (app) => app.eval(() => [...document.querySelectorAll("#toast-host .qb-toast")].map((t) => t.textContent));

describe("the main window on a desktop", { skip: xSessionUnavailable() }, () => {
  let x;
  let app;
  let win;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "qb-desktop-"));
    x = await startXSession();
    app = await startApp({ env: x.env });
    win = await x.windowOf(app.child.pid);
    // The window manager activates the new window; the page's clipboard needs that focus.
    await waitFor("the page to have the focus", () => app.eval(() => document.hasFocus()), 10000);
  });
  after(async () => {
    await app?.close();
    await x?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("a right click outside the editor opens no engine menu; the page's own menus stay", async () => {
    await app.eval(() => {
      window.__qbApp.setDocumentText("# Title\n\nSome words in the preview.\n");
      window.__qbApp.setViewMode("split");
      window.__qbApp.flushPreviewRender();
      return window.__qbApp.previewSettled();
    });
    const places = await app.eval(() =>
      ["#preview", "#menubar", "#statusbar", "#tabbar"].map((selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return { selector, x: Math.round(r.left + r.width * 0.6), y: Math.round(r.top + Math.min(r.height / 2, 40)) };
      }),
    );
    for (const place of places) {
      x.xdotool("mousemove", "--window", win, String(place.x), String(place.y), "click", "3");
      await sleep(400);
      assert.deepEqual((await app.invoke("test_popup_state")).value, { menus: [] }, place.selector);
      x.xdotool("key", "Escape");
    }
    const editor = await app.eval(() => {
      const r = document.querySelector("#editor .cm-content").getBoundingClientRect();
      return { x: Math.round(r.left + 30), y: Math.round(r.top + 10) };
    });
    x.xdotool("mousemove", "--window", win, String(editor.x), String(editor.y), "click", "3");
    await waitFor("the editor's own context menu", () => app.eval(() => !!document.querySelector("#contextmenu-host .qb-context-menu")), 5000);
    assert.deepEqual((await app.invoke("test_popup_state")).value, { menus: [] });
    x.xdotool("key", "Escape");
  });

  test("no key, mouse button or script reloads the page or steps through its history", async () => {
    // Two history entries of the page's own, so that a step back would have somewhere to go.
    await app.eval(() => {
      window.__kept = "kept";
      history.pushState({}, "", "#one");
      history.pushState({}, "", "#two");
    });
    const here = await app.eval(() => location.href);
    const preview = await app.eval(() => {
      const r = document.getElementById("preview").getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    });
    const presses = [
      ["key", "F5"], ["key", "ctrl+r"], ["key", "ctrl+shift+r"], ["key", "shift+F5"], ["key", "alt+Left"],
      ["key", "alt+Right"], ["key", "XF86Back"], ["key", "XF86Reload"], ["key", "F12"], ["key", "ctrl+shift+i"],
      ["click", "8"], ["click", "9"],
    ];
    for (const press of presses) {
      x.xdotool("mousemove", "--window", win, String(preview.x), String(preview.y), "click", "1");
      x.xdotool(...press);
      await sleep(300);
      const now = await app.eval(() => ({ kept: window.__kept, href: location.href }));
      assert.deepEqual(now, { kept: "kept", href: here }, press.join(" "));
    }
    for (const script of ["location.reload()", "history.back()", "location.assign(location.pathname + '?again')"]) {
      await app.eval((s) => void setTimeout(() => (0, eval)(s), 0), script);
      await sleep(800);
      assert.deepEqual(await app.eval(() => ({ kept: window.__kept, href: location.href })), { kept: "kept", href: here }, script);
    }
    assert.deepEqual((await app.invoke("test_popup_state")).value, { menus: [] }, "no inspector or menu came up");
  });

  test("Cut, Copy and Paste from the menus, the tool bar and the context menu use the X clipboard", async () => {
    const text = "alpha Grüße 你好 omega";
    await textWithSelection(app, text, 6, 14);
    await chooseMenu(app.page, "menu.edit", "action.copy");
    await waitFor("the copied text on the X clipboard", () => x.readSelection() === "Grüße 你好", 5000);
    assert.equal(await activeText(app), text, "a copy changes nothing");

    await textWithSelection(app, text, 0, 6);
    await chooseMenu(app.page, "menu.edit", "action.cut");
    await waitFor("the cut text on the X clipboard", () => x.readSelection() === "alpha ", 5000);
    await waitFor("the cut to delete the text", async () => (await activeText(app)) === "Grüße 你好 omega", 5000);

    // Another program's copy, then Paste at the end of the text.
    await x.writeSelection("from xclip ✓\n");
    await textWithSelection(app, "end: ", 5, 5);
    await chooseMenu(app.page, "menu.edit", "action.paste");
    await waitFor("the pasted text", async () => (await activeText(app)) === "end: from xclip ✓\n", 5000);

    // The tool bar's button and the editor's own context menu run the same commands.
    await textWithSelection(app, "one two", 4, 7);
    const copyButton = await (await app.page.waitForSelector('#toolbar [data-action="action.copy"]', { visible: true })).boundingBox();
    await app.page.mouse.click(copyButton.x + copyButton.width / 2, copyButton.y + copyButton.height / 2);
    await waitFor("the tool bar's copy on the X clipboard", () => x.readSelection() === "two", 5000);

    await x.writeSelection("from the context menu");
    await textWithSelection(app, "", 0, 0);
    const line = await app.eval(() => {
      const r = document.querySelector("#editor .cm-line").getBoundingClientRect();
      return { x: Math.round(r.left + 20), y: Math.round(r.top + r.height / 2) };
    });
    x.xdotool("mousemove", "--window", win, String(line.x), String(line.y), "click", "3");
    const paste = await app.eval(async () => {
      const end = Date.now() + 5000;
      let item;
      while (!(item = [...document.querySelectorAll("#contextmenu-host .qb-menu-item")].find((b) => b.textContent.includes("粘贴"))) && Date.now() < end)
        await new Promise((r) => setTimeout(r, 50));
      const r = item.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await app.page.mouse.click(paste.x, paste.y);
    await waitFor("the context menu's paste", async () => (await activeText(app)) === "from the context menu", 5000);
    assert.deepEqual(await toasts(app), [], "nothing failed, nothing to report");
  });

  test("the window's title is the page's title", async () => {
    const titles = async () => ({ page: await app.eval(() => document.title), window: (await app.invoke("test_window_state")).value.title });
    await app.eval(() => window.__qbApp.createDocument({ name: "brief.md", text: "" }));
    await waitFor("the new document's title", async () => (await titles()).window === "brief.md · Quillbook", 5000);
    await app.eval(() => window.__qbApp.setDocumentText("changed"));
    await waitFor("the modified mark", async () => (await titles()).window === "brief.md * · Quillbook", 5000);
    const both = await titles();
    assert.equal(both.window, both.page);
    assert.equal(x.xdotool("getwindowname", win).trim(), "brief.md * · Quillbook", "the window manager sees it too");
  });

  test("the native dialogs speak the interface language from the start and after each switch", async () => {
    const saveDialogLabels = async () => {
      await app.eval(() => void window.__qbApp.platform.saveFile(null, new Uint8Array([0x78]), { name: "x.md" }));
      const state = await waitFor("the save dialog", async () => (await app.invoke("test_dialog_state")).value, 5000);
      await app.invoke("test_dialog_answer", { path: null });
      return state.labels;
    };
    const messageLabels = async () => {
      await app.eval(() => void window.__QB_SHELL__.dialog.message("x"));
      const state = await waitFor("the message box", async () => (await app.invoke("test_dialog_state")).value, 5000);
      await app.invoke("test_dialog_answer", { path: null });
      return state.labels;
    };
    // Qt's own texts for the dialogs' Cancel and OK buttons in each language.
    const expected = { "zh-CN": ["取消", "确定"], en: ["Cancel", "OK"], de: ["Abbrechen", "OK"], fr: ["Annuler", "OK"] };
    for (const lang of ["zh-CN", "de", "fr", "en"]) {
      // zh-CN first: the page's language at the start, before any switch.
      if (lang !== "zh-CN") await app.eval((l) => window.__qbApp.setLanguage(l), lang);
      const [cancel, ok] = expected[lang];
      const save = await saveDialogLabels();
      assert.ok(save.includes(cancel), `${lang} save dialog: ${JSON.stringify(save)}`);
      const message = await messageLabels();
      assert.ok(message.some((l) => l.replace("&", "") === ok), `${lang} message box: ${JSON.stringify(message)}`);
    }
    await app.eval(() => window.__qbApp.setLanguage("zh-CN"));
  });

  test("the save dialog adds the document's extension to a bare name; All files keeps the name", async () => {
    const allFiles = "所有文件 (*)";
    // `suffix`: what the dialog adds while it shows its first filter, the document's kind.
    const cases = [
      { name: "a Markdown document", doc: { name: "a.md" }, typed: "notes", written: "notes.md", suffix: "md" },
      { name: "a plain-text document", doc: { name: "b.txt" }, typed: "log", written: "log.txt", suffix: "txt" },
      { name: "a name with its own extension", doc: { name: "c.md" }, typed: "draft.markdown", written: "draft.markdown", suffix: "md" },
      { name: "All files", doc: { name: "d.md" }, typed: "Makefile", filter: allFiles, written: "Makefile", suffix: "md" },
    ];
    for (const c of cases) {
      await app.eval((d) => {
        const qb = window.__qbApp;
        qb.createDocument({ name: d.name, text: "body" });
        void qb.saveAs();
      }, c.doc);
      const state = await waitFor(`${c.name}: the save dialog`, async () => (await app.invoke("test_dialog_state")).value, 5000);
      assert.deepEqual(state.filters, ["Markdown / Text (*.md *.markdown *.mdown *.txt)", allFiles], c.name);
      assert.equal(state.defaultSuffix, c.suffix, c.name);
      const answered = await app.invoke("test_dialog_answer", { path: join(dir, c.typed), ...(c.filter ? { filter: c.filter } : {}) });
      assert.equal(answered.ok, true, `${c.name}: ${answered.error}`);
      const target = join(dir, c.written);
      await waitFor(`${c.name}: ${c.written} written`, () => existsSync(target), 5000);
      assert.equal(readFileSync(target, "utf8"), "body", c.name);
      assert.equal(await app.eval(() => window.__qbApp.active().name), c.written, c.name);
      if (c.written !== c.typed) assert.equal(existsSync(join(dir, c.typed)), false, `${c.name}: nothing under the bare name`);
    }
  });

  test("menus, bars, tabs, outline and dialogs use the system's sans-serif face", async () => {
    // In English, so that every text is drawn in a Latin face (the only CJK face here is the
    // editor's).
    await app.eval(() => {
      const qb = window.__qbApp;
      qb.setLanguage("en");
      qb.createDocument({ name: "Latin name.md", text: "# Heading\n\ntext\n" });
      if (!qb.state.outline) qb.toggleOutline();
      qb.renderOutlineNow();
      qb.insertLink();
      // What the generic families come to on this machine, drawn by the same engine.
      for (const family of ["serif", "sans-serif"]) {
        const probe = document.createElement("span");
        probe.id = `qb-probe-${family}`;
        probe.style.fontFamily = family;
        probe.textContent = "File Edit View";
        document.body.append(probe);
      }
    });
    const client = await app.page.createCDPSession();
    try {
      await client.send("DOM.enable");
      await client.send("CSS.enable");
      const { root } = await client.send("DOM.getDocument", { depth: -1 });
      // The face that draws most of the element's text.
      const usedFace = async (selector) => {
        const { nodeId } = await client.send("DOM.querySelector", { nodeId: root.nodeId, selector });
        assert.ok(nodeId, `${selector} is on the page`);
        const { fonts } = await client.send("CSS.getPlatformFontsForNode", { nodeId });
        return fonts.sort((a, b) => b.glyphCount - a.glyphCount)[0]?.familyName;
      };
      const sans = await usedFace("#qb-probe-sans-serif");
      assert.notEqual(await usedFace("#qb-probe-serif"), sans, "the machine tells serif and sans-serif apart");
      for (const selector of [
        "#menubar .qb-menu-button",
        "#toolbar button",
        "#tabbar .qb-tab.qb-active .qb-tab-name",
        '#statusbar [data-sb="cursor"]',
        "#outline .outline-item",
        ".qb-dialog .qb-dialog-note",
        ".qb-dialog .qb-btn",
      ]) {
        assert.equal(await usedFace(selector), sans, selector);
      }
    } finally {
      await client.detach();
      await app.eval(() => {
        document.querySelectorAll("[id^=qb-probe-]").forEach((p) => p.remove());
        document.querySelector(".qb-dialog-backdrop")?.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
        if (window.__qbApp.state.outline) window.__qbApp.toggleOutline();
        window.__qbApp.setLanguage("zh-CN");
      });
    }
  });

  test("at the smallest window the bars show whole items, and the counts stand apart", async () => {
    await app.eval(() => window.__qbApp.createDocument({ name: "short.md", text: "one two\nthree" }));
    const stats = await app.eval(() => {
      const el = document.querySelector('#statusbar [data-sb="stats"]');
      return { shown: el.innerText, written: el.textContent };
    });
    assert.match(stats.written, /\S {2}\S/);
    assert.equal(stats.shown, stats.written, "the two spaces between the counts are drawn");

    const state = (await app.invoke("test_window_state")).value;
    await app.invoke("test_resize_window", { width: state.minWidth, height: state.minHeight });
    await waitFor("the smallest window", async () => (await app.eval(() => innerWidth)) === state.minWidth, 5000);
    for (const lang of LANGUAGES) {
      await app.eval((l) => window.__qbApp.setLanguage(l), lang);
      // The fit waits for the next frame.
      await sleep(200);
      const layout = await app.eval(() => {
        const inside = (el, box) => {
          const r = el.getBoundingClientRect();
          return r.width === 0 || (r.left >= box.left - 0.5 && r.right <= box.right + 0.5);
        };
        const out = {};
        for (const id of ["menubar", "statusbar", "tabbar", "viewbar", "tab-actions"]) {
          const bar = document.getElementById(id);
          const box = bar.getBoundingClientRect();
          out[id] = {
            overflow: bar.scrollWidth > bar.clientWidth && id !== "tabbar",
            inWindow: box.right <= innerWidth + 0.5,
            cut: [...bar.children].filter((c) => !inside(c, box)).map((c) => c.dataset.sb ?? c.className),
          };
        }
        out.shown = [...document.querySelectorAll("#statusbar [data-sb]")].filter((e) => !e.hidden).map((e) => e.dataset.sb);
        return out;
      });
      for (const id of ["menubar", "statusbar", "tabbar", "viewbar", "tab-actions"]) {
        assert.deepEqual(layout[id], { overflow: false, inWindow: true, cut: id === "tabbar" ? layout[id].cut : [] }, `${lang} ${id}`);
      }
      for (const kept of ["encoding", "cursor", "stats"]) assert.ok(layout.shown.includes(kept), `${lang}: ${kept} shown`);
    }
    await app.eval(() => window.__qbApp.setLanguage("zh-CN"));
    await app.invoke("test_resize_window", { width: state.width, height: state.height });
    await waitFor("the window's size again", async () => (await app.eval(() => innerWidth)) === state.width, 5000);
    assert.ok((await app.eval(() => [...document.querySelectorAll("#statusbar [data-sb]")].every((e) => !e.hidden))), "room again: every item is back");
  });
});
