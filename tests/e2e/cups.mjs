// A CUPS scheduler of the test's own, never the machine's: its own ServerRoot, spool, socket
// and port in a temporary folder, reached through CUPS_SERVER, ended by its pid. It has one
// queue, a cups-pdf printer whose PDFs land in a folder of the test's.
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort, sleep, waitFor } from "./harness.mjs";

const PPD = "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd";
const TOOLS = ["cupsd", "lpadmin", "lpstat"];

/** Why a private scheduler cannot run here, or null. */
export function cupsUnavailable() {
  for (const tool of TOOLS) {
    if (spawnSync("sh", ["-c", `command -v ${tool} || test -x /usr/sbin/${tool}`]).status !== 0) return `${tool} is not installed`;
  }
  if (!existsSync("/usr/lib/cups/backend/cups-pdf")) return "the cups-pdf backend is not installed";
  // The backend reads its queue's settings from /etc/cups only.
  if (process.getuid?.() !== 0) return "the cups-pdf queue's settings go to /etc/cups, which needs root";
  return null;
}

const cupsd = () => (spawnSync("sh", ["-c", "command -v cupsd"]).stdout.toString().trim() || "/usr/sbin/cupsd");

/** Starts the scheduler and its queue `name` (made the default). */
export async function startCups(name = "qbpdf") {
  const dir = mkdtempSync(join(tmpdir(), "qb-cups-"));
  const etc = join(dir, "etc");
  for (const sub of ["etc/ppd", "spool", "cache", "state", "log", "tmp", "out"]) mkdirSync(join(dir, sub), { recursive: true });
  // Filters run as the scheduler's own user (lp), which must reach the spool and write its
  // temporary files; the backend writes as the job's.
  chmodSync(dir, 0o755);
  chmodSync(join(dir, "tmp"), 0o1777);
  chmodSync(join(dir, "out"), 0o1777);
  const socket = join(dir, "cups.sock");
  const port = await freePort();
  writeFileSync(
    join(etc, "cupsd.conf"),
    [
      "LogLevel info",
      `Listen ${socket}`,
      `Listen 127.0.0.1:${port}`,
      "Browsing Off",
      "DefaultAuthType None",
      "WebInterface No",
      "<Location />\n  Order allow,deny\n  Allow all\n</Location>",
      "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>",
      "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(etc, "cups-files.conf"),
    [
      `ServerRoot ${etc}`,
      `RequestRoot ${join(dir, "spool")}`,
      `TempDir ${join(dir, "tmp")}`,
      `CacheDir ${join(dir, "cache")}`,
      `StateDir ${join(dir, "state")}`,
      `AccessLog ${join(dir, "log", "access_log")}`,
      `ErrorLog ${join(dir, "log", "error_log")}`,
      `PageLog ${join(dir, "log", "page_log")}`,
      "FileDevice No",
      "Sandboxing Relaxed",
      "",
    ].join("\n"),
  );
  // The backend names the settings file after the device URI's suffix: the pid keeps it ours.
  const suffix = `${name}${process.pid}`;
  const settings = `/etc/cups/cups-pdf-${suffix}.conf`;
  writeFileSync(settings, [`Out ${join(dir, "out")}`, `AnonDirName ${join(dir, "out")}`, "Label 0", ""].join("\n"));

  const env = { ...process.env, CUPS_SERVER: socket };
  const child = spawn(cupsd(), ["-f", "-c", join(etc, "cupsd.conf"), "-s", join(etc, "cups-files.conf")], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  let exited = null;
  const exit = new Promise((resolve) => child.on("exit", (code, signal) => resolve((exited = { code, signal }))));

  const cups = {
    dir,
    out: join(dir, "out"),
    socket,
    queue: name,
    env: { CUPS_SERVER: socket },
    get running() {
      return exited === null;
    },
    /** The PDFs the queue wrote, oldest first. */
    outputs() {
      return readdirSync(join(dir, "out"))
        .filter((f) => f.endsWith(".pdf"))
        .map((f) => join(dir, "out", f))
        .sort((a, b) => statSync(a).mtimeMs - statSync(b).mtimeMs);
    },
    /** Waits for the queue to write one more PDF than `before`, and answers it once complete. */
    async nextOutput(before, timeoutMs = 60000) {
      const file = await waitFor("the printed PDF", () => cups.outputs().find((f) => !before.includes(f)), timeoutMs);
      // The backend writes the file as it goes: done once no job is left and its size holds.
      let size = -1;
      await waitFor(
        "the job to finish",
        () => {
          const now = statSync(file).size;
          const settled = now === size && now > 0 && lp(["lpstat", "-o"]).trim() === "";
          size = now;
          return settled;
        },
        timeoutMs,
      );
      return file;
    },
    /** Ends the scheduler (its pid only). */
    async stop() {
      if (exited === null) {
        child.kill("SIGTERM");
        const done = await Promise.race([exit, sleep(5000).then(() => null)]);
        if (!done) {
          child.kill("SIGKILL");
          await exit;
        }
      }
    },
    async close() {
      await cups.stop();
      rmSync(settings, { force: true });
      rmSync(dir, { recursive: true, force: true });
    },
  };
  const lp = (cmd) => spawnSync(cmd[0], cmd.slice(1), { env, encoding: "utf8" }).stdout ?? "";

  try {
    await waitFor("the private scheduler", () => {
      if (exited) throw new Error(`cupsd exited ${JSON.stringify(exited)}: ${stderr}`);
      return /scheduler is running/.test(lp(["lpstat", "-r"]));
    }, 15000);
    for (const args of [["-p", name, "-v", `cups-pdf:/${suffix}`, "-m", PPD, "-E"], ["-d", name]]) {
      const r = spawnSync("lpadmin", args, { env, encoding: "utf8" });
      if (r.status !== 0) throw new Error(`lpadmin ${args.join(" ")}: ${r.stderr}`);
    }
  } catch (error) {
    await cups.close();
    throw error;
  }
  return cups;
}
