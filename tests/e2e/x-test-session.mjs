// A real X session for end-to-end tests: Xvfb on a display it picks itself, optionally a
// window manager and a compositor, and the helper programs of the X tests. Everything started
// here is ended by its pid.
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { sleep, waitFor } from "./harness.mjs";

/** The test window program, built beside the executable. */
export const X_TEST_WINDOW = resolve(process.env.QB_X_TEST_WINDOW ?? join(dirname(process.env.QUILLBOOK_BIN ?? "build/quillbook"), "x_test_window"));

/** Whether every tool is installed; with CI=true a missing one is an error, not a skip. */
export function haveTools(tools) {
  const missing = tools.filter((tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0);
  if (missing.length && process.env.CI === "true") throw new Error(`missing tools: ${missing.join(", ")}`);
  return missing.length === 0 ? false : `not installed: ${missing.join(", ")}`;
}

export class XSession {
  constructor() {
    this.children = new Set();
    this.dir = mkdtempSync(join(tmpdir(), "qb-x-"));
  }

  /** Starts Xvfb (1280x800 unless told) and, unless `wm` is false, openbox. */
  static async start({ screen = "1280x800x24", wm = true } = {}) {
    const x = new XSession();
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    x.children.add(xvfb);
    x.display = await new Promise((res, rej) => {
      let text = "";
      xvfb.stdio[3].on("data", (d) => {
        text += d;
        if (text.includes("\n")) res(`:${text.trim()}`);
      });
      xvfb.on("exit", (code) => rej(new Error(`Xvfb exited with ${code}`)));
    });
    x.env = { ...process.env, DISPLAY: x.display };
    if (wm) {
      x.spawn("openbox", ["--sm-disable"]);
      await waitFor("openbox", () => x.run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).includes("window id"), 10000);
    }
    return x;
  }

  /** Starts a program on the display; it is ended with the session. */
  spawn(cmd, args = [], options = {}) {
    const child = spawn(cmd, args, { env: this.env, stdio: ["ignore", "ignore", "pipe"], ...options });
    child.stderrText = "";
    child.stderr?.on("data", (d) => (child.stderrText += d));
    this.children.add(child);
    child.on("exit", () => this.children.delete(child));
    return child;
  }

  /** Runs a tool to its end on the display; its standard output. */
  run(cmd, args = [], input) {
    const r = spawnSync(cmd, args, { env: this.env, input, timeout: 20000 });
    return r.stdout?.toString() ?? "";
  }

  /** Ends a program of this session by its pid and waits for it. */
  async end(child) {
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const gone = new Promise((res) => child.once("exit", res));
    child.kill("SIGTERM");
    await Promise.race([gone, sleep(3000)]);
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  }

  /**
   * The test window program under `name` (a copy, since /proc/PID/exe resolves a symlink),
   * with its options; resolves once it has written its pid file.
   */
  async testWindow(args, { name = "x_test_window" } = {}) {
    let bin = X_TEST_WINDOW;
    if (name !== "x_test_window") {
      bin = join(this.dir, name);
      if (!existsSync(bin)) copyFileSync(X_TEST_WINDOW, bin);
    }
    const pidFile = join(this.dir, `${name}-${Date.now()}-${Math.random().toString(16).slice(2)}.json`);
    const child = this.spawn(bin, [...args, "--pid-file", pidFile]);
    child.info = await waitFor(`${name} to start`, () => existsSync(pidFile) && JSON.parse(readFileSync(pidFile, "utf8")), 10000);
    return child;
  }

  /** Puts text on CLIPBOARD with `xclip -quiet` (plain xclip forks, and the exited parent would be named). */
  async xclip(text, target) {
    const child = this.spawn("xclip", ["-selection", "clipboard", "-quiet", "-i", ...(target ? ["-t", target] : [])], {
      stdio: ["pipe", "ignore", "pipe"],
    });
    child.stdin.end(text);
    const head = text.slice(0, 200);
    await waitFor(
      "xclip to own the clipboard",
      () =>
        target
          ? this.run("xclip", ["-selection", "clipboard", "-o", "-t", "TARGETS"]).includes(target)
          : this.run("sh", ["-c", "xclip -selection clipboard -o 2>/dev/null | head -c 200"]) === head,
      10000,
    );
    return child;
  }

  async close() {
    for (const child of [...this.children].reverse()) await this.end(child);
    rmSync(this.dir, { recursive: true, force: true });
  }
}
