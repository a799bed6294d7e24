// The application shell around the page: a second start handing over to the running instance,
// closing and quitting, and the tray under a real tray host (Xvfb with trayer, when installed).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { BIN, bareStart, startApp, waitFor } from "./harness.mjs";
import { startTrayHost, trayHostUnavailable } from "./xsession.mjs";

async function visible(app) {
  return (await app.invoke("test_window_state")).value.visible;
}

/** Calls a command that ends the process, without waiting for its answer: the page goes away
 * with the process, possibly before the evaluation itself has answered. */
async function invokeAndForget(app, name, args = {}) {
  try {
    await app.eval((n, a) => void setTimeout(() => window.__QB_SHELL__.core.invoke(n, a).catch(() => {}), 0), name, args);
  } catch (e) {
    if (!/Target closed|Session closed/.test(String(e))) throw e;
  }
}

describe("a second start", () => {
  let app;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "qb-second-"));
    app = await startApp({ args: ["--hidden"] });
    await app.eval(async () => {
      window.__opened = [];
      await window.__QB_SHELL__.event.listen("open-file", (e) => window.__opened.push(e.payload));
    });
  });
  after(async () => app?.close());

  test("hands its arguments to the running instance and exits with 0", async () => {
    assert.equal(await visible(app), false, "started hidden");
    const cases = [
      { name: "hidden with a relative path", args: ["--hidden", "notes.md"], cwd: dir, file: join(dir, "notes.md"), shown: false },
      { name: "a relative path below the folder", args: ["sub/a.md"], cwd: dir, file: join(dir, "sub/a.md"), shown: true },
      { name: "an absolute path", args: ["/tmp/b.md"], cwd: "/", file: "/tmp/b.md", shown: true },
      { name: "an empty argument stays empty", args: ["", "c.md"], cwd: dir, file: "", shown: true },
      { name: "no arguments: only the window", args: [], cwd: dir, file: null, shown: true },
    ];
    for (const c of cases) {
      // No tray host here, so hide_app would refuse: hide as close-to-tray does.
      await app.invoke("test_hide_window");
      await app.eval(() => (window.__opened.length = 0));
      const r = await bareStart(c.args, { home: app.home, cwd: c.cwd });
      assert.deepEqual({ code: r.code, signal: r.signal }, { code: 0, signal: null }, `${c.name}: ${r.stderr}`);
      if (c.file !== null) {
        const opened = await waitFor(`${c.name}: open-file`, () => app.eval(() => window.__opened.length > 0 && window.__opened.slice()), 10000).catch(
          () => [],
        );
        assert.deepEqual(opened, [c.file], c.name);
        assert.deepEqual(await app.invoke("take_startup_file"), { ok: true, value: c.file }, c.name);
      }
      if (c.shown) await waitFor(`${c.name}: the window`, () => visible(app), 10000);
      else assert.equal(await visible(app), false, c.name);
      assert.equal(app.exited, null, "the running instance goes on");
    }
    assert.deepEqual(await app.eval(() => window.__opened), [], "a start without a file opens nothing");
  });
});

describe("closing the main window", () => {
  test("without a tray icon a close quits through the page, also with close-to-tray on", async () => {
    const app = await startApp();
    try {
      assert.deepEqual(await app.invoke("set_close_to_tray", { enabled: true }), { ok: true, value: null });
      await invokeAndForget(app, "test_close_window");
      assert.deepEqual(await app.exit, { code: 0, signal: null });
    } finally {
      await app.close();
    }
  });

  test("a hidden window closed with close-to-tray off ends the process with 0", async () => {
    const app = await startApp();
    try {
      await app.invoke("set_close_to_tray", { enabled: false });
      await app.invoke("test_hide_window");
      await invokeAndForget(app, "test_close_window");
      assert.deepEqual(await app.exit, { code: 0, signal: null });
    } finally {
      await app.close();
    }
  });

  test("close_app quits although close-to-tray is on", async () => {
    const app = await startApp();
    try {
      await app.invoke("set_close_to_tray", { enabled: true });
      await invokeAndForget(app, "close_app");
      assert.deepEqual(await app.exit, { code: 0, signal: null });
    } finally {
      await app.close();
    }
  });
});

describe("the tray", { skip: trayHostUnavailable() }, () => {
  let tray;
  let display;
  before(async () => {
    tray = await startTrayHost();
    display = tray.display;
  });
  after(() => tray?.close());

  test("icon, menu, start at logon and the quit handshake", async () => {
    const app = await startApp({ args: ["--hidden"], env: { DISPLAY: display, QT_QPA_PLATFORM: "xcb" } });
    try {
      const state = (await app.invoke("test_tray_state")).value;
      assert.deepEqual(state, {
        icon: true,
        visible: true,
        tooltip: "Quillbook · Ctrl+Alt+M",
        hasImage: true,
        menuAttached: true,
        items: [
          { id: "show", text: "显示 Quillbook", checkable: false, checked: false, enabled: true },
          { id: "clipboard", text: "从剪贴板新建 (Ctrl+Alt+M)", checkable: false, checked: false, enabled: true },
          { separator: true },
          { id: "autostart", text: "开机启动（最小化到托盘）", checkable: true, checked: false, enabled: true },
          { separator: true },
          { id: "quit", text: "退出", checkable: false, checked: false, enabled: true },
        ],
      });
      assert.doesNotMatch(app.stderr, /\[tray\]/);
      assert.equal(await visible(app), false, "a hidden start stays in the tray");

      await app.invoke("test_tray_choose", { id: "show" });
      assert.equal(await visible(app), true);
      assert.deepEqual(await app.invoke("hide_app"), { ok: true, value: null }, "hiding works with an icon to come back through");
      await app.invoke("test_tray_choose", { id: "show" });
      await app.invoke("set_close_to_tray", { enabled: true });
      await app.invoke("test_close_window");
      await waitFor("the window to go to the tray", async () => !(await visible(app)), 10000);
      assert.equal((await app.invoke("test_tray_state")).value.visible, true, "the icon stays");

      // Start at logon from the tray: the user's autostart entry starts this executable hidden.
      const entry = join(app.home, ".config/autostart/quillbook.desktop");
      await app.invoke("test_tray_choose", { id: "autostart" });
      assert.deepEqual(await app.invoke("autostart_status"), { ok: true, value: true });
      assert.ok(readFileSync(entry, "utf8").includes(`\nExec="${BIN}" --hidden\n`), readFileSync(entry, "utf8"));
      assert.equal((await app.invoke("test_tray_state")).value.items[3].checked, true);
      await app.invoke("test_tray_choose", { id: "autostart" });
      assert.deepEqual(await app.invoke("autostart_status"), { ok: true, value: false });
      assert.equal(existsSync(entry), false);

      // The page saves and calls close_app; were it not to, the fallback would close the window.
      await invokeAndForget(app, "test_tray_choose", { id: "quit" });
      assert.deepEqual(await app.exit, { code: 0, signal: null });
    } finally {
      await app.close();
    }
  });

  test("the native tray test runs against the host", { skip: existsSync(join(dirname(BIN), "quillbook_tests")) ? false : "no quillbook_tests beside the executable" }, () => {
    const r = spawnSync(join(dirname(BIN), "quillbook_tests"), ["--gtest_filter=WindowControlTest.TrayIconUnderATrayHost"], {
      env: { ...process.env, DISPLAY: display, QT_QPA_PLATFORM: "xcb" },
      encoding: "utf8",
      timeout: 60000,
    });
    assert.equal(r.status, 0, r.stdout + r.stderr);
    assert.match(r.stdout, /\[ {2}PASSED {2}\] 1 test/);
    assert.doesNotMatch(r.stdout, /SKIPPED/);
  });
});
