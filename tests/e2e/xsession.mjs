// A private X display for tests that need a real desktop: Xvfb on a display it picks itself,
// a window manager (openbox, unless told otherwise) so that windows get activated and focused
// as on a user's desktop, xclip to read and set the X selections while the program runs,
// xdotool for real key presses, mouse buttons and window queries, and the test window program
// as a stand-in for other desktop programs. Everything it starts is ended by its pid with
// `close`, or with the test process at the latest.
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { endAtExit, sleep, waitFor } from "./harness.mjs";

/** The test window program, built beside the executable. */
export const X_TEST_WINDOW = resolve(
  process.env.QB_X_TEST_WINDOW ?? join(dirname(process.env.QUILLBOOK_BIN ?? "build/quillbook"), "x_test_window"),
);

const DEFAULT_TOOLS = ["Xvfb", "openbox", "xclip", "xdotool", "xprop"];

function haveTool(tool) {
  return spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
}

/**
 * Why the X session cannot run here, or false when it can. With CI=true a missing tool fails
 * the test file instead of skipping it: CI installs them all.
 */
export function xSessionUnavailable(tools = DEFAULT_TOOLS) {
  const missing = tools.filter((tool) => !haveTool(tool));
  if (missing.length === 0) return false;
  if (process.env.CI === "true") throw new Error(`missing tools: ${missing.join(", ")}`);
  return `not installed: ${missing.join(", ")}`;
}

/** One Xvfb display with what runs on it; made by `startXSession`. */
export class XSession {
  constructor(display) {
    /** ":N" */
    this.display = display;
    /** What the program needs on top of the harness's environment to run on this display through xcb. */
    this.env = { DISPLAY: display, QT_QPA_PLATFORM: "xcb" };
    /** The whole environment of the tools run on this display. */
    this.toolEnv = { ...process.env, DISPLAY: display };
    /** A temporary folder of this session, removed by `close`. */
    this.dir = mkdtempSync(join(tmpdir(), "qb-x-"));
    this.children = new Set();
  }

  /** Starts a program on the display; it is ended with the session. Its standard error is kept in `stderrText`. */
  spawn(cmd, args = [], options = {}) {
    const child = spawn(cmd, args, { env: this.toolEnv, stdio: ["ignore", "ignore", "pipe"], ...options });
    child.stderrText = "";
    child.stderr?.on("data", (d) => (child.stderrText += d));
    this.children.add(child);
    endAtExit(child);
    child.on("exit", () => this.children.delete(child));
    return child;
  }

  /** Runs a tool to its end on the display; answers its standard output ("" when it failed). */
  run(cmd, args = [], input) {
    const r = spawnSync(cmd, args, { env: this.toolEnv, input, timeout: 20000, maxBuffer: 64 << 20 });
    return r.stdout?.toString() ?? "";
  }

  /** Runs xdotool on this display; answers its standard output, throws when it fails. */
  xdotool(...args) {
    const r = spawnSync("xdotool", args, { env: this.toolEnv, encoding: "utf8", timeout: 10000 });
    if (r.status !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${r.stderr}`);
    return r.stdout;
  }

  /** The active window's id as xdotool prints it (decimal), or null without one. */
  activeWindow() {
    const r = spawnSync("xdotool", ["getactivewindow"], { env: this.toolEnv, encoding: "utf8", timeout: 10000 });
    return r.status === 0 ? r.stdout.trim() : null;
  }

  /** Ends a program of this session by its pid and waits for it. */
  async end(child) {
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const gone = new Promise((res) => child.once("exit", res));
    child.kill("SIGTERM");
    await Promise.race([gone, sleep(3000)]);
    if (child.exitCode === null && child.signalCode === null) {
      child.kill("SIGKILL");
      await gone;
    }
  }

  /** The text of an X selection ("clipboard" or "primary"), or null when nobody owns it. */
  readSelection(selection = "clipboard") {
    const r = spawnSync("xclip", ["-selection", selection, "-o", "-t", "UTF8_STRING"], {
      env: this.toolEnv,
      encoding: "utf8",
      timeout: 10000,
      maxBuffer: 64 << 20,
    });
    return r.status === 0 ? r.stdout : null;
  }

  /**
   * Makes xclip own an X selection with `text` (as `target` when given), as another program's
   * copy would; answers the xclip process, which serves the text until another owner takes the
   * selection or it is ended. `-quiet` keeps xclip in the foreground: a forked xclip would leave
   * an exited parent as the owner's process.
   */
  async writeSelection(text, { selection = "clipboard", target } = {}) {
    const holder = this.spawn("xclip", ["-selection", selection, "-quiet", "-i", ...(target ? ["-t", target] : [])], {
      stdio: ["pipe", "ignore", "pipe"],
    });
    holder.stdin.end(text);
    // The first bytes are enough to tell it is ours; a large text is not read back whole.
    const head = Buffer.from(text).subarray(0, 200);
    await waitFor(
      `xclip to own the ${selection} selection`,
      () => {
        if (target) return this.run("xclip", ["-selection", selection, "-o", "-t", "TARGETS"]).includes(target);
        const r = spawnSync("sh", ["-c", `xclip -selection ${selection} -o 2>/dev/null | head -c 200`], { env: this.toolEnv, timeout: 10000 });
        return r.stdout.equals(head);
      },
      10000,
    );
    return holder;
  }

  /** The largest visible X window of process `pid`: a program's main window. */
  async windowOf(pid) {
    return waitFor(
      `a window of process ${pid}`,
      () => {
        const r = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { env: this.toolEnv, encoding: "utf8" });
        if (r.status !== 0) return null;
        const sized = r.stdout
          .trim()
          .split("\n")
          .map((id) => {
            const g = this.xdotool("getwindowgeometry", id).match(/Geometry: (\d+)x(\d+)/);
            return { id, area: g ? Number(g[1]) * Number(g[2]) : 0 };
          })
          .sort((a, b) => b.area - a.area);
        return sized[0]?.area > 100 * 100 ? sized[0].id : null;
      },
      10000,
    );
  }

  /**
   * Starts the test window program with `args`, under `name` (a copy in this session's folder,
   * since /proc/PID/exe resolves a symbolic link); resolves once it has written its pid file.
   * The child's `info` holds what it wrote: {pid, argv}.
   */
  async testWindow(args, { name = "x_test_window" } = {}) {
    const bin = name === "x_test_window" ? X_TEST_WINDOW : this.programCopy(name);
    const pidFile = join(this.dir, `${name}-${Date.now()}-${Math.random().toString(16).slice(2)}.json`);
    const child = this.spawn(bin, [...args, "--pid-file", pidFile]);
    child.info = await waitFor(`${name} to start`, () => existsSync(pidFile) && JSON.parse(readFileSync(pidFile, "utf8")), 10000);
    return child;
  }

  /** A copy of the test window program named `name` in this session's folder (made once); its path. */
  programCopy(name) {
    const bin = join(this.dir, name);
    if (!existsSync(bin)) copyFileSync(X_TEST_WINDOW, bin);
    return bin;
  }

  async close() {
    for (const child of [...this.children].reverse()) await this.end(child);
    rmSync(this.dir, { recursive: true, force: true });
  }
}

/** Starts Xvfb on a free display of its own choosing; answers the display and the server. */
function startXvfb(screen) {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  endAtExit(xvfb);
  let stderr = "";
  xvfb.stderr.on("data", (d) => (stderr += d));
  const display = new Promise((res, rej) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) res(`:${text.trim()}`);
    });
    xvfb.on("error", rej);
    xvfb.on("exit", (code) => rej(new Error(`Xvfb exited with ${code}: ${stderr}`)));
  });
  return { xvfb, display };
}

/**
 * Starts Xvfb (1280x800 unless told) and, unless `windowManager` is false, openbox on it;
 * answers the `XSession`.
 */
export async function startXSession({ windowManager = true, screen = "1280x800x24" } = {}) {
  const { xvfb, display } = startXvfb(screen);
  let session;
  try {
    session = new XSession(await display);
  } catch (e) {
    xvfb.kill("SIGKILL");
    throw e;
  }
  // The server goes last: it is the first child, and `close` ends them in reverse.
  session.children.add(xvfb);
  xvfb.on("exit", () => session.children.delete(xvfb));
  try {
    if (windowManager) {
      const wm = session.spawn("openbox", ["--sm-disable"]);
      // An EWMH window manager announces itself on the root window once it manages the screen.
      await waitFor(
        "openbox to manage the display",
        () => {
          if (wm.exitCode !== null) throw new Error(`openbox exited with ${wm.exitCode}: ${wm.stderrText}`);
          return session.run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).includes("window id");
        },
        10000,
      );
    }
  } catch (e) {
    await session.close();
    throw e;
  }
  return session;
}

const TRAY_HOST_TOOLS = ["Xvfb", "trayer", "xwininfo"];

/** Why a tray host cannot run here, or false when it can; as `xSessionUnavailable`. */
export function trayHostUnavailable() {
  return xSessionUnavailable(TRAY_HOST_TOOLS);
}

/**
 * Xvfb with trayer's panel as the tray host and no window manager; answers the `XSession`
 * once the panel is up.
 */
export async function startTrayHost() {
  const session = await startXSession({ windowManager: false });
  try {
    session.spawn("trayer", ["--edge", "top"]);
    await waitFor("trayer's panel", () => session.run("xwininfo", ["-root", "-tree"]).includes('("panel" "trayer")'), 10000);
  } catch (e) {
    await session.close();
    throw e;
  }
  return session;
}
