// Pieces the benchmarks share.
import * as esbuild from "esbuild";
import * as fs from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");

/** Bundles `contents` (an ES module importing the project's packages) into one script for the web view. */
export async function bundleForPage(contents) {
  const out = await esbuild.build({
    stdin: { contents, resolveDir: ROOT, loader: "js" },
    bundle: true,
    format: "iife",
    target: ["chrome102"],
    write: false,
    logLevel: "error",
  });
  return out.outputFiles[0].text;
}

/**
 * A deterministic mix of about `units` UTF-16 units: mostly common ideographs, punctuation,
 * ASCII words, CRLF breaks and now and then a character that needs four bytes in GB18030.
 */
export function sampleCjkText(units) {
  let seed = 0x2545f491;
  const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32;
  const parts = [];
  let length = 0;
  while (length < units) {
    const r = random();
    let piece;
    if (r < 0.8) piece = String.fromCharCode(0x4e00 + Math.floor(random() * 0x51a5));
    else if (r < 0.88) piece = "，。、“”：；".charAt(Math.floor(random() * 7));
    else if (r < 0.96) piece = " Markdown ";
    else if (r < 0.99) piece = "\r\n";
    else piece = random() < 0.5 ? "\u{20087}" : "\u00e9";
    parts.push(piece);
    length += piece.length;
  }
  return parts.join("");
}

/**
 * Turns off the DevTools network monitor of a puppeteer page. It keeps a copy of every XHR
 * body for the inspector, which adds a long task after each large read that the program
 * itself never has.
 */
export async function quietNetwork(page) {
  await page._client().send("Network.disable");
}

/** Resident memory in bytes of `pid` and of each of its descendants: [{pid, name, rss}]. */
export function processTreeRss(pid) {
  const { readdirSync, readFileSync } = fs;
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The name is in parentheses and may hold blanks; the parent's id follows the state.
      const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), Number(rest[1]));
    } catch {}
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  return tree.flatMap((p) => {
    try {
      const status = readFileSync(`/proc/${p}/status`, "utf8");
      const name = status.match(/^Name:\s*(.*)$/m)[1];
      const rss = Number(status.match(/^VmRSS:\s*(\d+) kB$/m)?.[1] ?? 0) * 1024;
      return [{ pid: p, name, rss }];
    } catch {
      return [];
    }
  });
}
