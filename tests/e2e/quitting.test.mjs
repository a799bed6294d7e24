// Every way out of the program goes through the page's quit: the close button, the tray's quit,
// the last tab and the signals a logout sends. The quit writes the session snapshot first, so
// nothing it could not save is lost: the next start brings it back. A page that does not answer
// is still closed. Starts without a display, and second starts the running instance does not
// take, end with a message and exit 1.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createConnection, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { BIN, bareStart, makeHome, runCli, sleep, startApp, waitFor } from "./harness.mjs";
import { startTrayHost, trayHostUnavailable } from "./xsession.mjs";

/** The quit fallback of these runs. */
const FALLBACK_MS = 1500;
const FAST = { QUILLBOOK_TEST_QUIT_FALLBACK_MS: String(FALLBACK_MS) };

const NO_DISPLAY = "[app] 无法打开窗口：环境里没有 DISPLAY、WAYLAND_DISPLAY 或 QT_QPA_PLATFORM。请在桌面会话里启动 Quillbook。";

async function visible(app) {
  return (await app.invoke("test_window_state")).value?.visible;
}

/** Calls a command without waiting for its answer: it may end the process, page and all. */
async function invokeAndForget(app, name, args = {}) {
  try {
    await app.eval((n, a) => void setTimeout(() => window.__QB_SHELL__.core.invoke(n, a).catch(() => {}), 0), name, args);
  } catch (e) {
    if (!/Target closed|Session closed/.test(String(e))) throw e;
  }
}

/** Work that exists only in the program: a saved file with an edit, and an untitled tab. */
async function makeWork(app, path) {
  await app.eval(async (p) => {
    const qb = window.__qbApp;
    await qb.openPath(p);
    qb.insertText("edit 1\n", "end");
    qb.newFile();
    qb.insertText("only here", "end");
  }, path);
}

function docs(app) {
  return app.eval(() => window.__qbApp.state.docs.map((d) => ({ path: d.path, text: d.text, dirty: d.text !== d.savedText })));
}

/** The program's exit, or a failure when it has not ended within `ms`. */
function exitWithin(app, ms = 15000) {
  return Promise.race([
    app.exit,
    sleep(ms).then(() => {
      throw new Error(`the program still runs after ${ms} ms`);
    }),
  ]);
}

/** The tabs a start on `home` restored, once its start is complete. */
async function restoredDocs(home, env = {}) {
  const app = await startApp({ home, env });
  return { app, docs: await docs(app) };
}

describe("without a tray host", () => {
  let dir;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), "qb-quit-"));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("a close that would hide the window quits through the page; the untitled text comes back, and closing the last tab ends it too", async () => {
    const path = join(dir, "notes.md");
    writeFileSync(path, "on disk\n");
    const home = makeHome();
    try {
      const app = await startApp({ home, env: FAST });
      try {
        await makeWork(app, path);
        assert.deepEqual(await app.invoke("set_close_to_tray", { enabled: true }), { ok: true, value: null });
        await invokeAndForget(app, "test_close_window");
        assert.deepEqual(await exitWithin(app), { code: 0, signal: null });
        assert.equal(readFileSync(path, "utf8"), "on disk\nedit 1\n", "the file was saved on the way");
      } finally {
        await app.close();
      }

      const { app: again, docs: back } = await restoredDocs(home, FAST);
      try {
        // The start's empty document comes back as well: every tab does.
        assert.deepEqual(back, [
          { path: null, text: "", dirty: false },
          { path, text: "on disk\nedit 1\n", dirty: false },
          { path: null, text: "only here", dirty: true },
        ]);
        // The last tab closed by hand ends the program.
        await again.eval(async () => {
          const qb = window.__qbApp;
          for (const d of qb.state.docs.filter((d) => !d.path)) await qb.closeDocument(d.id, true);
        });
        await again.eval(() => void setTimeout(() => window.__qbApp.closeDoc(window.__qbApp.state.docs[0].id), 0));
        assert.deepEqual(await exitWithin(again), { code: 0, signal: null });
      } finally {
        await again.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("the fallback still ends a page that does not answer", async () => {
    const app = await startApp({ env: FAST });
    try {
      await app.eval(() => {
        // A page stuck in its quit.
        window.__qbApp.quit = () => new Promise(() => {});
      });
      const began = Date.now();
      await invokeAndForget(app, "test_close_window");
      assert.deepEqual(await exitWithin(app), { code: 0, signal: null });
      assert.ok(Date.now() - began >= FALLBACK_MS - 100, "the page had its time");
    } finally {
      await app.close();
    }
  });
});

describe("with a tray host", { skip: trayHostUnavailable() }, () => {
  let tray;
  let display;
  let dir;
  before(async () => {
    tray = await startTrayHost();
    display = tray.display;
    dir = tray.dir;
  });
  after(() => tray?.close());

  test("the tray's quit with a file it cannot save exits 0 and the edits return; SIGTERM saves a modified file and exits 0", async () => {
    const path = join(dir, "notes.md");
    writeFileSync(path, "on disk\n");
    chmodSync(path, 0o444);
    const home = makeHome();
    const env = { ...FAST, DISPLAY: display, QT_QPA_PLATFORM: "xcb" };
    try {
      const app = await startApp({ home, env });
      try {
        assert.equal((await app.invoke("test_tray_state")).value.visible, true, "the tray icon is up");
        await makeWork(app, path);
        await app.invoke("set_close_to_tray", { enabled: true });
        await app.invoke("test_close_window");
        await waitFor("the window to go to the tray", async () => !(await visible(app)), 10000);
        await invokeAndForget(app, "test_tray_choose", { id: "quit" });
        assert.deepEqual(await exitWithin(app), { code: 0, signal: null });
        assert.equal(readFileSync(path, "utf8"), "on disk\n", "the read-only file is untouched");
      } finally {
        await app.close();
      }

      chmodSync(path, 0o644);
      const { app: again, docs: back } = await restoredDocs(home, env);
      try {
        assert.deepEqual(back, [
          { path: null, text: "", dirty: false },
          { path, text: "on disk\nedit 1\n", dirty: true },
          { path: null, text: "only here", dirty: true },
        ]);
        // What a logout sends: the file, writable again, is saved on the way out.
        again.child.kill("SIGTERM");
        assert.deepEqual(await exitWithin(again), { code: 0, signal: null });
        assert.equal(readFileSync(path, "utf8"), "on disk\nedit 1\n");
      } finally {
        await again.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});

/** Where the instance of `home` keeps its socket and lock, as the program derives them. */
function instancePaths(home) {
  const uid = process.getuid();
  let folder = join(home, ".cache/Quillbook/instance");
  try {
    const st = lstatSync(`/run/user/${uid}`);
    if (st.isDirectory() && st.uid === uid && (st.mode & 0o077) === 0) folder = `/run/user/${uid}`;
  } catch {}
  const base = join(folder, "quillbook-" + createHash("sha256").update(home).digest("hex").slice(0, 12));
  return { folder, socket: `${base}.sock`, lock: `${base}.lock` };
}

describe("starts that cannot show a window", () => {
  test("without a display and without a running instance: one line, exit 1, no socket left", async () => {
    const home = makeHome();
    try {
      const r = await bareStart(["/tmp/notes.md"], { home });
      assert.deepEqual({ code: r.code, signal: r.signal }, { code: 1, signal: null }, r.stderr);
      assert.equal(r.stderr, NO_DISPLAY + "\n");
      const { folder, socket } = instancePaths(home);
      assert.equal(existsSync(socket), false, "no socket is left behind");
      if (existsSync(folder)) assert.deepEqual(readdirSync(folder).filter((n) => n.endsWith(".sock") && socket.endsWith(n)), []);

      // `open` says what `mcp` and `ingest` say, instead of starting that doomed start.
      const open = await runCli(["open", "/tmp/notes.md"], { home });
      const ingest = await runCli(["ingest"], { home, input: "text" });
      assert.equal(open.code, 1, open.stderr);
      assert.equal(ingest.code, 1, ingest.stderr);
      assert.match(open.stderr, /DISPLAY/);
      assert.equal(open.stderr, ingest.stderr);
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("a hand-off dropped while the instance is busy is sent again and reaches it", async () => {
    const app = await startApp();
    const idle = [];
    try {
      await app.eval(async () => {
        window.__opened = [];
        await window.__QB_SHELL__.event.listen("open-file", (e) => window.__opened.push(e.payload));
      });
      // Eight starts that never finish their message take every slot; the instance drops them after 2 s.
      const { socket } = instancePaths(app.home);
      for (let i = 0; i < 8; i++) {
        const c = createConnection(socket);
        c.on("error", () => {});
        idle.push(c);
        await new Promise((res) => c.once("connect", res));
      }
      await sleep(200);
      const r = await bareStart(["/tmp/late.md"], { home: app.home });
      assert.deepEqual({ code: r.code, signal: r.signal }, { code: 0, signal: null }, r.stderr);
      const opened = await waitFor("open-file", () => app.eval(() => window.__opened.length > 0 && window.__opened.slice()), 10000);
      assert.deepEqual(opened, ["/tmp/late.md"]);
    } finally {
      for (const c of idle) c.destroy();
      await app.close();
    }
  });

  test("a hand-off the instance never takes fails after the 3 s deadline", async () => {
    const home = makeHome();
    const { folder, socket, lock } = instancePaths(home);
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    // A stand-in instance: it holds the lock and drops every connection unanswered.
    const holder = spawn("flock", ["-n", lock, "-c", "echo locked; exec cat"], { stdio: ["pipe", "pipe", "ignore"] });
    const server = createServer((s) => s.destroy());
    try {
      await new Promise((res, rej) => {
        holder.stdout.on("data", (d) => String(d).includes("locked") && res());
        holder.on("exit", (code) => rej(new Error(`flock exited with ${code}`)));
      });
      await new Promise((res) => server.listen(socket, res));
      const r = await bareStart(["/tmp/never.md"], { home });
      assert.equal(r.code, 1, r.stderr);
      assert.match(r.stderr, /^\[instance\] the running instance did not take the hand-off/);
      assert.ok(r.ms >= 2900, `it kept trying until the deadline (${r.ms} ms)`);
    } finally {
      server.close();
      holder.stdin.end();
      await new Promise((res) => (holder.exitCode !== null ? res() : holder.on("exit", res)));
      rmSync(home, { recursive: true, force: true });
    }
  });
});
