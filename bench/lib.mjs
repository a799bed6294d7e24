// Pieces the benchmarks share.
import * as esbuild from "esbuild";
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
