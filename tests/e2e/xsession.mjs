// A private X display for tests that need a real desktop: Xvfb, a window manager (openbox) so
// that windows get activated and focused as on a user's desktop, xclip to read and set the X
// selections while the program runs, and xdotool for real key presses and mouse buttons.
// Everything it starts ends with `close`, or with the test process at the latest.
import { spawn, spawnSync } from "node:child_process";
import { waitFor } from "./harness.mjs";

const live = new Set();
process.on("exit", () => {
  for (const child of live) {
    try {
      child.kill("SIGKILL");
    } catch {}
  }
});

function track(child) {
  live.add(child);
  child.on("exit", () => live.delete(child));
  return child;
}

function haveTool(tool) {
  return spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
}

/**
 * Why the X session cannot run here, or false when it can. With CI=true a missing tool is the
 * test's failure, not a reason to skip: CI installs them all.
 */
export function xSessionUnavailable(tools = ["Xvfb", "openbox", "xclip", "xdotool", "xprop"]) {
  if (process.env.CI === "true") return false;
  const missing = tools.filter((tool) => !haveTool(tool));
  return missing.length > 0 ? `not installed: ${missing.join(", ")}` : false;
}

function startXvfb(screen) {
  const xvfb = track(
    spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    }),
  );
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

function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const ended = new Promise((res) => child.once("exit", res));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
  return ended.finally(() => clearTimeout(timer));
}

/**
 * Starts Xvfb and, unless `windowManager` is false, openbox on it. Answers the session:
 * `display`, `env` (what the program needs to run on it), the selection helpers and `close`.
 */
export async function startXSession({ windowManager = true, screen = "1280x800x24" } = {}) {
  const { xvfb, display: displayPromise } = startXvfb(screen);
  const display = await displayPromise;
  const env = { ...process.env, DISPLAY: display };
  const holders = new Set();
  let wm = null;

  const session = {
    display,
    /** The environment of a program that runs on this display through xcb. */
    env: { DISPLAY: display, QT_QPA_PLATFORM: "xcb" },

    /** The text of an X selection ("clipboard" or "primary"), or null when nobody owns it. */
    readSelection(selection = "clipboard") {
      const r = spawnSync("xclip", ["-selection", selection, "-o", "-t", "UTF8_STRING"], {
        env,
        encoding: "utf8",
        timeout: 10000,
      });
      return r.status === 0 ? r.stdout : null;
    },

    /**
     * Makes xclip own an X selection with `text`, as another program's copy would. It serves
     * the text until another owner takes the selection or the session closes.
     */
    async writeSelection(text, selection = "clipboard") {
      const holder = track(spawn("xclip", ["-selection", selection, "-quiet", "-i"], { env, stdio: ["pipe", "ignore", "ignore"] }));
      holders.add(holder);
      holder.on("exit", () => holders.delete(holder));
      holder.stdin.end(text);
      await waitFor(`xclip to own the ${selection} selection`, () => session.readSelection(selection) === text, 10000);
    },

    /** Runs xdotool on this display; answers its standard output, throws when it fails. */
    xdotool(...args) {
      const r = spawnSync("xdotool", args, { env, encoding: "utf8", timeout: 10000 });
      if (r.status !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${r.stderr}`);
      return r.stdout;
    },

    /** The largest visible X window of process `pid`: a program's main window. */
    async windowOf(pid) {
      return waitFor(
        `a window of process ${pid}`,
        () => {
          const r = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { env, encoding: "utf8" });
          if (r.status !== 0) return null;
          const sized = r.stdout
            .trim()
            .split("\n")
            .map((id) => {
              const g = session.xdotool("getwindowgeometry", id).match(/Geometry: (\d+)x(\d+)/);
              return { id, area: g ? Number(g[1]) * Number(g[2]) : 0 };
            })
            .sort((a, b) => b.area - a.area);
          return sized[0]?.area > 100 * 100 ? sized[0].id : null;
        },
        10000,
      );
    },

    async close() {
      for (const holder of [...holders]) await stop(holder);
      await stop(wm);
      await stop(xvfb);
    },
  };

  try {
    if (windowManager) {
      wm = track(spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" }));
      // An EWMH window manager announces itself on the root window once it manages the screen.
      await waitFor(
        "openbox to manage the display",
        () => {
          if (wm.exitCode !== null) throw new Error(`openbox exited with ${wm.exitCode}`);
          const r = spawnSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env, encoding: "utf8" });
          return r.status === 0 && /window id #/.test(r.stdout);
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
