// Starts the real executable with an isolated HOME and web view debugging on a free loopback
// port, connects puppeteer-core to its page, and always ends what it started.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import puppeteer from "puppeteer-core";

export const BIN = resolve(process.env.QUILLBOOK_BIN ?? "build/quillbook");
export const APP_ORIGIN = "quillbook-app://local";

const live = new Set();
process.on("exit", () => {
  for (const child of live) {
    try {
      child.kill("SIGKILL");
    } catch {}
  }
});

/** Ends `child` by its pid when the test process exits, should nothing have ended it before. */
export function endAtExit(child) {
  live.add(child);
  child.on("exit", () => live.delete(child));
  return child;
}

/** Calls `fn` with each line `stream` writes (without its line break), once the break has come. */
export function eachLine(stream, fn) {
  let buffered = "";
  stream.on("data", (d) => {
    buffered += d;
    for (let at = buffered.indexOf("\n"); at >= 0; at = buffered.indexOf("\n")) {
      const line = buffered.slice(0, at);
      buffered = buffered.slice(at + 1);
      fn(line);
    }
  });
}

export function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", rej);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

export function makeHome(prefix = "qb-home-") {
  return mkdtempSync(join(tmpdir(), prefix));
}

/**
 * A fresh home whose profile has been through its first start, as any start of the program
 * after the first: the privacy policy agreed to and the welcome left. For starts the tests do
 * not drive through the page (`quillbook mcp` starting the editor). Nothing else is left in it.
 */
export async function agreedHome(prefix = "qb-home-") {
  const home = makeHome(prefix);
  const app = await startApp({ home });
  await app.close();
  rmSync(join(home, ".config", "Quillbook", "mcp.json"), { force: true });
  return home;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * The command that starts BIN with `args`. Node passes every argument as UTF-8 text, so an
 * argument given as a Buffer (bytes that are not UTF-8, such as a Latin-1 file name) goes
 * through a shell that writes it with printf; `exec` keeps the program's process id.
 */
function command(args) {
  if (!args.some((a) => Buffer.isBuffer(a))) return [BIN, args];
  const octal = (bytes) => [...bytes].map((b) => "\\" + b.toString(8).padStart(3, "0")).join("");
  const words = args.map((a) => `"$(printf '${octal(Buffer.isBuffer(a) ? a : Buffer.from(a, "utf8"))}')"`);
  return ["/bin/sh", ["-c", `exec "$0" ${words.join(" ")}`, BIN]];
}

async function waitFor(what, fn, timeoutMs) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

/**
 * Starts the executable as an MCP client does, with only HOME and PATH and no display, and
 * waits for its end: {code, signal, stderr, ms}.
 */
export function bareStart(args, { home, cwd } = {}) {
  return new Promise((res, rej) => {
    const began = Date.now();
    const child = endAtExit(spawn(BIN, args, { cwd, env: { HOME: home, PATH: process.env.PATH }, stdio: ["ignore", "pipe", "pipe"] }));
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), 20000);
    child.on("error", rej);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      res({ code, signal, stderr, ms: Date.now() - began });
    });
  });
}

/** Runs the executable to its end (command-line use); a Buffer argument is passed as its bytes. */
export function runCli(args, { env = {}, input, home, timeoutMs = 20000 } = {}) {
  return new Promise((res, rej) => {
    const [file, argv] = command(args);
    const child = spawn(file, argv, {
      env: { PATH: process.env.PATH, HOME: home ?? makeHome(), ...env },
      stdio: ["pipe", "pipe", "pipe"],
    });
    endAtExit(child);
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("error", rej);
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      res({ code, signal, stdout, stderr });
    });
    if (input !== undefined) child.stdin.end(input);
    else child.stdin.end();
  });
}

/**
 * Takes a page through what a user does once per profile: agrees to the privacy policy when
 * it asks (a fresh profile), waits for the start to finish, and leaves the welcome when it
 * shows. With `agree` false it stops at the policy, if the policy asks.
 */
export async function passFirstStart(page, { agree = true, leaveWelcome = true, timeoutMs = 45000 } = {}) {
  // Interval polling: a hidden window draws no animation frames.
  const state = () =>
    page.waitForFunction(
      () => {
        const ready = document.documentElement.dataset.qbReady;
        if (ready === "1" || ready === "failed") return "ready";
        return document.querySelector('[data-privacy="agree"]') ? "consent" : false;
      },
      { timeout: timeoutMs, polling: 50 },
    ).then((handle) => handle.jsonValue());
  if ((await state()) === "consent") {
    if (!agree) return "consent";
    await page.evaluate(() => document.querySelector('[data-privacy="agree"]').click());
    await state();
  }
  if (leaveWelcome) await page.evaluate(() => document.querySelector('[data-welcome="start"]')?.click());
  return "ready";
}

/**
 * Starts the desktop application and connects to its main page.
 * Options: args (a Buffer is passed as its bytes), home (kept when given), env (added), hooks (test seams, default on),
 * ready (wait for the page's start-up to finish, default on: agreeing to the privacy policy and leaving the welcome
 * through the page as a user would, unless `agree` or `leaveWelcome` is false).
 */
export async function startApp({ args = [], home, env = {}, hooks = true, ready = true, agree = true, leaveWelcome = true, timeoutMs = 45000 } = {}) {
  const ownHome = !home;
  home ??= makeHome();
  const port = await freePort();
  const childEnv = {
    PATH: process.env.PATH,
    HOME: home,
    QT_QPA_PLATFORM: process.env.QB_E2E_QPA ?? "offscreen",
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...(process.env.DISPLAY ? { DISPLAY: process.env.DISPLAY } : {}),
    ...(process.env.XAUTHORITY ? { XAUTHORITY: process.env.XAUTHORITY } : {}),
    ...(hooks ? { QUILLBOOK_TEST_HOOKS: "1" } : {}),
    ...env,
  };
  const [file, argv] = command(args);
  const child = endAtExit(spawn(file, argv, { env: childEnv, stdio: ["ignore", "pipe", "pipe"] }));
  const app = {
    child,
    home,
    port,
    stdout: "",
    stderr: "",
    exited: null,
    browser: null,
    page: null,
  };
  child.stdout.on("data", (d) => (app.stdout += d));
  child.stderr.on("data", (d) => (app.stderr += d));
  app.exit = new Promise((res) =>
    child.on("exit", (code, signal) => {
      app.exited = { code, signal };
      res(app.exited);
    }),
  );

  app.close = async () => {
    try {
      await app.browser?.disconnect();
    } catch {}
    if (!app.exited) {
      // The first signal asks the page to quit, which stops while a test left unsaved work; the
      // second quits at once.
      child.kill("SIGTERM");
      let done = await Promise.race([app.exit, sleep(1000).then(() => null)]);
      if (!done) {
        child.kill("SIGTERM");
        done = await Promise.race([app.exit, sleep(5000).then(() => null)]);
      }
      if (!done) {
        child.kill("SIGKILL");
        await app.exit;
      }
    }
    if (ownHome) rmSync(home, { recursive: true, force: true });
  };

  try {
    await waitFor(
      "the web view's debugging endpoint",
      async () => {
        if (app.exited) throw new Error(`the program exited ${JSON.stringify(app.exited)}: ${app.stderr}`);
        const r = await fetch(`http://127.0.0.1:${port}/json/version`);
        return r.ok;
      },
      timeoutMs,
    );
    app.browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    app.page = await waitFor(
      "the main page",
      async () => (await app.browser.pages()).find((p) => p.url().startsWith(APP_ORIGIN)),
      timeoutMs,
    );
    if (ready) app.started = await passFirstStart(app.page, { agree, leaveWelcome, timeoutMs });
  } catch (e) {
    await app.close();
    throw new Error(`${e.message}\n--- stderr ---\n${app.stderr}`);
  }

  /** Calls a native command from the page; answers {ok, value} or {ok: false, error}. */
  app.invoke = (name, args = {}) =>
    app.page.evaluate(
      (n, a) =>
        window.__QB_SHELL__.core.invoke(n, a).then(
          (value) => ({ ok: true, value }),
          (error) => ({ ok: false, error: String(error) }),
        ),
      name,
      args,
    );
  app.eval = (fn, ...args) => app.page.evaluate(fn, ...args);
  return app;
}

export { sleep, waitFor };
