// Clipboard capture against a real X session: Xvfb with openbox, the program on xcb, and other
// programs owning the clipboard (xclip, xsel, the test window program).
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { sleep, startApp, waitFor } from "./harness.mjs";
import { startXSession, xSessionUnavailable } from "./xsession.mjs";

const TOOLS = ["Xvfb", "openbox", "xclip", "xsel", "xdotool", "xprop", "xwininfo", "xcompmgr"];
const skip = xSessionUnavailable(TOOLS);

const MARKDOWN = "# Release notes\n\n- faster start\n- fewer bugs\n\n```sh\nmake\n```\n";

async function startOn(x, options = {}) {
  const app = await startApp({ ...options, env: { ...x.env, ...(options.env ?? {}) } });
  await app.eval(async () => {
    window.__events = [];
    for (const name of ["clipboard-watch", "clipboard-capture", "clipboard-capture-error", "capture-toast-dismiss"])
      await window.__QB_SHELL__.event.listen(name, (e) => window.__events.push({ name, payload: e.payload }));
  });
  return app;
}

const events = (app, name) => app.eval((n) => window.__events.filter((e) => e.name === n), name);
const clearEvents = (app) => app.eval(() => (window.__events.length = 0));
const toastState = async (app) => (await app.invoke("test_capture_toast_state")).value;
const tabCount = (app) => app.eval(() => window.__qbApp.state.docs.length);

/** Clicks a button of the prompt page; the click destroys the page, so nothing is awaited from it. */
async function clickInPrompt(page, id) {
  try {
    await page.evaluate((i) => void setTimeout(() => document.getElementById(i).click(), 0), id);
  } catch (e) {
    if (!/Target closed|Session closed/.test(String(e))) throw e;
  }
}

/** Clicks a top menu and one of its items, by their text keys, as the user's pointer would. */
async function chooseMenu(page, menuKey, itemKey) {
  const centre = async (selector) => {
    const box = await (await page.waitForSelector(selector, { visible: true, timeout: 5000 })).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const button = await centre(`#menubar [data-menu="${menuKey}"] > .qb-menu-button`);
  await page.mouse.click(button.x, button.y);
  const item = await centre(`#menubar [data-menu="${menuKey}"].qb-open .qb-menu-item[data-key="${itemKey}"]`);
  await page.mouse.click(item.x, item.y);
}

async function toastPage(app) {
  return waitFor("the prompt page", async () => (await app.browser.pages()).find((p) => p.url().endsWith("/capture-toast.html")), 10000);
}

describe("clipboard capture on X", { skip }, () => {
  let x;
  let app;
  let other;
  before(async () => {
    x = await startXSession();
    // Another program in front, as a user's editor would be.
    other = await x.testWindow(["--title", "Other program"]);
    app = await startOn(x, { args: ["--hidden"] });
    // Through the page, as Tools > AI capture > Watch clipboard does: both sides watch.
    await app.eval(() => window.__qbApp.toggleClipboardWatch());
    await sleep(700);
  });
  after(async () => {
    await app?.close();
    await x?.close();
  });

  test("Markdown copied while the editor is hidden: one prompt strip that takes no focus", async () => {
    const activeBefore = x.run("xdotool", ["getactivewindow"]).trim();
    await x.writeSelection("# first copy\n\n- a\n- b\n```\nx\n```");
    await waitFor("the prompt", () => toastState(app), 10000);
    const owner = await x.writeSelection(MARKDOWN);
    await waitFor("the second watch event", async () => (await events(app, "clipboard-watch")).length >= 2, 10000);
    await sleep(300);
    const state = await toastState(app);
    assert.equal(state.visible, true);
    const geometry = x.run("xwininfo", ["-id", String(state.window)]);
    assert.match(geometry, /Absolute upper-left X:\s+470\b/);
    assert.match(geometry, /Absolute upper-left Y:\s+24\b/);
    assert.match(geometry, /Width: 340\b/);
    assert.match(geometry, /Height: 38\b/);
    const props = x.run("xprop", ["-id", String(state.window)]);
    assert.match(props, /Client accepts input or input focus: False/);
    assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_ABOVE/);
    assert.match(props, /_NET_WM_STATE_SKIP_TASKBAR/);
    const strips = x.run("xdotool", ["search", "--all", "--onlyvisible", "--name", "^Quillbook$"]).trim().split("\n").filter(Boolean);
    assert.equal(strips.length, 1, "two copies leave one prompt");
    assert.equal(x.run("xdotool", ["getactivewindow"]).trim(), activeBefore, "the focus stays where it was");
    const [watch] = (await events(app, "clipboard-watch")).slice(-1);
    assert.deepEqual(Object.keys(watch.payload), ["text", "html", "hasRtf", "formats", "sourceProcess", "sourceTitle", "excluded", "reason", "capturedAt"]);
    assert.equal(watch.payload.text, MARKDOWN);
    assert.equal(watch.payload.sourceProcess, "xclip");
    assert.equal(watch.payload.sourceTitle, null);
    await x.end(owner);
  });

  test("Ignore drops the waiting capture; activating the editor then offers nothing", async () => {
    const page = await toastPage(app);
    await clearEvents(app);
    await clickInPrompt(page, "ignore");
    await waitFor("capture-toast-dismiss", async () => (await events(app, "capture-toast-dismiss")).length === 1, 10000);
    assert.equal(await toastState(app), null);
    assert.equal(await app.eval(() => window.__qbApp.pendingCapture), null);
  });

  test("Open shows the editor and opens the clipboard as it is now", async () => {
    await x.writeSelection("# Plan\n\n1. one\n2. two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    const page = await toastPage(app);
    const tabs = await tabCount(app);
    await clearEvents(app);
    // Plain words from a text tool: no new prompt, nothing kept by the page.
    await x.writeSelection("changed since, and this newer text is what opens");
    await waitFor("its watch event", async () => (await events(app, "clipboard-watch")).length === 1, 10000);
    await clickInPrompt(page, "open");
    await waitFor("the new tab", async () => (await tabCount(app)) === tabs + 1, 10000);
    assert.equal((await app.invoke("test_window_state")).value.visible, true);
    const text = await app.eval(() => window.__qbApp.active().text);
    assert.equal(text, "changed since, and this newer text is what opens");
    assert.equal((await events(app, "clipboard-capture")).length, 1);
    await sleep(400);
    assert.equal(await app.eval(() => document.querySelector(".capture-toast")), null, "no second offer in the page");
  });

  test("a copy in the editor is never offered: the clipboard's owner is this program", async () => {
    await waitFor("the editor in front", async () => (await app.invoke("main_is_active")).value === true, 10000);
    const ways = [
      { name: "Edit > Copy", text: "# Copied in the editor\n\n- from the menu\n- **stays** quiet\n", copy: () => chooseMenu(app.page, "menu.edit", "action.copy") },
      { name: "Ctrl+C", text: "## Also copied here\n\n```sh\nmake\n```\n\n| a | b |\n|---|---|\n", copy: () => x.xdotool("key", "ctrl+c") },
    ];
    for (const way of ways) {
      await app.eval((t) => {
        const qb = window.__qbApp;
        qb.createDocument({ name: "copied.md", text: t });
        qb.editor.view.dispatch({ selection: { anchor: 0, head: t.length } });
        qb.editor.view.focus();
      }, way.text);
      await clearEvents(app);
      await way.copy();
      await waitFor(`${way.name}: the text on the X clipboard`, () => x.readSelection() === way.text, 5000);
      // Past the watcher's poll, then another program's copy: its event shows that the watcher
      // looked, and that it let ours pass without one.
      await sleep(1200);
      const owner = await x.writeSelection(`plain words from another program after ${way.name}`);
      await waitFor(`${way.name}: the other program's watch event`, async () => (await events(app, "clipboard-watch")).length > 0, 10000);
      await sleep(300);
      const seen = await events(app, "clipboard-watch");
      assert.deepEqual(seen.map((e) => e.payload.sourceProcess), ["xclip"], `${way.name}: no event for our own copy`);
      assert.equal(await toastState(app), null, `${way.name}: no prompt window`);
      assert.equal(await app.eval(() => document.querySelector(".capture-toast")), null, `${way.name}: no prompt in the page`);
      assert.equal(await app.eval(() => window.__qbApp.pendingCapture), null, `${way.name}: nothing waits`);
      await x.end(owner);
    }
  });

  test("with the editor in front a watched copy is offered in the page, never in a strip", async () => {
    await waitFor("the editor in front", async () => (await app.invoke("main_is_active")).value === true, 10000);
    await clearEvents(app);
    await x.writeSelection("## In front\n\n- shown in the page\n- not in a strip\n");
    await waitFor("the in-page prompt", () => app.eval(() => document.querySelector(".capture-toast")?.textContent ?? null), 10000);
    assert.equal(await toastState(app), null);
    await app.invoke("hide_app");
  });

  test("what other owners offer", async () => {
    const rows = [
      { name: "image only", args: ["--target", "image/png=PNGDATA"], expect: null },
      { name: "RTF only", args: ["--target", "text/rtf={\\rtf1 x}"], expect: { hasRtf: true, text: "", formats: ["rtf"] } },
      {
        name: "HTML and text from a titled window of claude",
        as: "claude",
        args: ["--title", "Claude", "--target", "text/html=<p>Hi <b>there</b></p>", "--target", "UTF8_STRING=Hi there"],
        expect: { text: "Hi there", html: "<p>Hi <b>there</b></p>", sourceProcess: "claude", sourceTitle: "Claude", formats: ["text", "html"] },
      },
      {
        name: "a password manager",
        as: "keepassxc",
        args: ["--target", "UTF8_STRING=hunter2", "--target", "x-kde-passwordManagerHint=secret"],
        expect: { excluded: true, text: "", html: null, reason: "剪贴板来自密码管理器", sourceProcess: "keepassxc" },
      },
    ];
    for (const row of rows) {
      const owner = await x.testWindow(["--own-clipboard", ...(row.as === "claude" ? [] : ["--unmapped"]), ...row.args], {
        name: row.as ?? "x_test_window",
      });
      const got = await app.invoke("read_clipboard");
      assert.equal(got.ok, true, row.name);
      if (row.expect === null) assert.equal(got.value, null, row.name);
      else for (const [k, v] of Object.entries(row.expect)) assert.deepEqual(got.value[k], v, `${row.name}: ${k}`);
      await x.end(owner);
    }
  });

  test("a silent owner counts as absent and holds up no other command", async () => {
    const owner = await x.testWindow(["--own-clipboard", "--silent", "--target", "UTF8_STRING=x"]);
    const started = Date.now();
    const read = app.invoke("read_clipboard");
    const other = await app.invoke("app_path");
    assert.equal(other.ok, true);
    assert.ok(Date.now() - started < 1500, "the GUI thread does not wait on the owner");
    assert.deepEqual(await read, { ok: true, value: null });
    await x.end(owner);
  });

  test("2,097,152 bytes through INCR are a capture; one more is refused", async () => {
    const big = "a".repeat(2097152);
    const owner = await x.writeSelection(big);
    const ok = await app.invoke("read_clipboard");
    assert.equal(ok.value?.text.length, 2097152);
    await x.end(owner);
    const xsel = x.spawn("xsel", ["--clipboard", "--input"], { stdio: ["pipe", "ignore", "ignore"] });
    xsel.stdin.end(big + "b");
    await waitFor("xsel", () => x.run("sh", ["-c", "xclip -selection clipboard -o 2>/dev/null | head -c 3"]) === "aaa", 10000);
    assert.deepEqual(await app.invoke("read_clipboard"), { ok: false, error: "剪贴板文本超过 2MB，已忽略" });
    await x.end(xsel);
  });

  test("Ctrl+Alt+M opens the clipboard, once for a held key", async () => {
    const owner = await x.writeSelection("captured by the shortcut");
    const tabs = await tabCount(app);
    x.run("xdotool", ["key", "ctrl+alt+m"]);
    await waitFor("the shortcut's tab", async () => (await tabCount(app)) === tabs + 1, 10000);
    x.run("xdotool", ["keydown", "ctrl+alt+m"]);
    await sleep(1200);
    x.run("xdotool", ["keyup", "ctrl+alt+m"]);
    await sleep(800);
    assert.equal(await tabCount(app), tabs + 2, "held for a second: one more tab");
    await x.end(owner);
  });

  test("hostile HTML converts in the web view without running or loading anything", async () => {
    const result = await app.eval(async () => {
      const m = await window.__qbApp.loadCapture();
      const html = '<p>x<img src="https://example.invalid/a.png" onerror="window.__ran=1"><script>window.__ran=2</script></p>';
      const out = m.convertClipboardContent("", html);
      await new Promise((r) => setTimeout(r, 300));
      return { text: out.text, ran: window.__ran ?? null, images: performance.getEntriesByType("resource").filter((e) => e.name.includes("example.invalid")).length };
    });
    assert.deepEqual(result, { text: "x", ran: null, images: 0 });
  });
});

describe("a second program holding Ctrl+Alt+M, a scale of 1.5 and a compositor", { skip }, () => {
  let x;
  before(async () => {
    x = await startXSession();
  });
  after(async () => x?.close());

  test("the second grabber is told; the prompt sits 36 px down at scale 1.5, translucent only with a compositor", async () => {
    const first = await startOn(x, { args: ["--hidden"] });
    let second;
    try {
      second = await startOn(x, { args: ["--hidden"], env: { QT_SCALE_FACTOR: "1.5" } });
      await waitFor("the diagnostic", () => second.stderr.includes("[clipboard] 注册 Ctrl+Alt+M 失败: "), 10000);
      assert.ok(!first.stderr.includes("注册 Ctrl+Alt+M 失败"));
      assert.deepEqual(await second.invoke("show_capture_toast"), { ok: true, value: null });
      let state = await waitFor("the prompt", () => toastState(second), 10000);
      assert.equal(state.translucent, false);
      const geometry = x.run("xwininfo", ["-id", String(state.window)]);
      assert.match(geometry, /Absolute upper-left Y:\s+36\b/);
      assert.match(geometry, /Width: 510\b/);
      const compositor = x.spawn("xcompmgr", []);
      await waitFor("the compositor", () => x.run("xprop", ["-root"]) !== "" && second.invoke("show_capture_toast").then(async () => (await toastState(second))?.translucent), 10000);
      await x.end(compositor);
      await sleep(300);
      await second.invoke("show_capture_toast");
      state = await toastState(second);
      assert.equal(state.translucent, false);
      // A quit does not wait for the prompt's countdown.
      const quitAt = Date.now();
      await second.eval(() => void setTimeout(() => window.__QB_SHELL__.core.invoke("close_app").catch(() => {}), 0));
      await second.exit;
      assert.ok(Date.now() - quitAt < 5000, "quit while the prompt shows");
    } finally {
      await second?.close();
      await first.close();
    }
  });
});
