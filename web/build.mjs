#!/usr/bin/env node
// Builds the page: node web/build.mjs [outDir]   (outDir defaults to dist/ at the repo root)
//
// Bundles web/src/main.ts with esbuild into outDir/assets/ and writes outDir/index.html
// from web/index.html with the hashed script and style sheet names put in. The PDF
// reader's worker and data go to outDir/pdfjs/ as they ship. Prints one summary line to
// stderr on success; exits non-zero on any failure.

import { execFileSync } from "node:child_process";
import { cpSync, existsSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const webDir = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(webDir);
const entry = path.join(webDir, "src", "main.ts");
const template = path.join(webDir, "index.html");
const generator = path.join(webDir, "tools", "generate.mjs");
const pdfjsDir = path.join(root, "node_modules", "pdfjs-dist");
// What the page's PDF reader loads at run time, from its package to outDir/pdfjs/. The
// legacy build: the modern one needs a newer engine than Qt's web view.
const PDFJS_FILES = [
  ["legacy/build/pdf.worker.min.mjs", "pdf.worker.min.mjs"],
  ["cmaps", "cmaps"],
  ["standard_fonts", "standard_fonts"],
  ["wasm", "wasm"],
  ["iccs", "iccs"],
  ["LICENSE", "LICENSE"],
];

// How the template refers to the sources; the build swaps these for the outputs.
const SCRIPT_REF = 'src="./src/main.ts"';
const STYLE_LINK = /<link\s+rel="stylesheet"\s+href="\.\/styles\/base\.css"\s*\/?>/;

class BuildError extends Error {}

function runGenerator() {
  if (!existsSync(generator)) return;
  try {
    // Output is shown only when it fails: a successful build prints one line.
    execFileSync(process.execPath, [generator], { cwd: root, stdio: ["ignore", "pipe", "pipe"] });
  } catch (error) {
    const out = `${error.stdout ?? ""}${error.stderr ?? ""}`.trim();
    throw new BuildError(`web/tools/generate.mjs failed${out ? `:\n${out}` : ` (${error.message})`}`);
  }
}

// Only what this build writes is removed, never the whole folder: the out directory
// is given on the command line and may hold other files.
function removeStale(outDir) {
  rmSync(path.join(outDir, "assets"), { recursive: true, force: true });
  rmSync(path.join(outDir, "index.html"), { force: true });
  rmSync(path.join(outDir, "pdfjs"), { recursive: true, force: true });
}

/** Copies the PDF reader's run-time files; answers the files written, relative to `root`. */
function copyPdfjs(outDir) {
  const written = [];
  const list = (p) => (statSync(p).isDirectory() ? readdirSync(p).flatMap((n) => list(path.join(p, n))) : [p]);
  for (const [from, to] of PDFJS_FILES) {
    const source = path.join(pdfjsDir, from);
    if (!existsSync(source)) throw new BuildError(`${source} is missing: run npm install`);
    const target = path.join(outDir, "pdfjs", to);
    cpSync(source, target, { recursive: true });
    written.push(...list(target).map((f) => path.relative(root, f)));
  }
  return written;
}

function entryOutputs(metafile, outDir) {
  const entryRel = path.relative(root, entry).split(path.sep).join("/");
  for (const [file, output] of Object.entries(metafile.outputs)) {
    if (output.entryPoint !== entryRel) continue;
    const href = (p) => "./" + path.relative(outDir, path.resolve(root, p)).split(path.sep).join("/");
    return { script: href(file), style: output.cssBundle ? href(output.cssBundle) : null };
  }
  throw new BuildError(`esbuild produced no output for ${entryRel}`);
}

function writeHtml(outDir, { script, style }) {
  let html = readFileSync(template, "utf8");
  if (!html.includes(SCRIPT_REF)) throw new BuildError(`web/index.html lacks the script reference ${SCRIPT_REF}`);
  html = html.replace(SCRIPT_REF, `src="${script}"`);
  if (STYLE_LINK.test(html)) {
    html = html.replace(STYLE_LINK, style ? `<link rel="stylesheet" href="${style}" />` : "");
  } else if (style) {
    throw new BuildError("web/index.html lacks the style sheet link ./styles/base.css");
  }
  writeFileSync(path.join(outDir, "index.html"), html);
}

async function main() {
  const started = Date.now();
  const outDir = path.resolve(process.argv[2] ?? path.join(root, "dist"));
  runGenerator();
  removeStale(outDir);
  mkdirSync(outDir, { recursive: true });

  const result = await esbuild.build({
    absWorkingDir: root,
    entryPoints: [entry],
    outdir: outDir,
    bundle: true,
    format: "esm",
    splitting: true,
    platform: "browser",
    target: ["chrome102"],
    minify: true,
    sourcemap: false,
    entryNames: "assets/[name]-[hash]",
    chunkNames: "assets/[name]-[hash]",
    assetNames: "assets/[name]-[hash]",
    loader: { ".woff2": "file", ".woff": "file", ".ttf": "file", ".png": "file", ".svg": "file" },
    tsconfig: path.join(root, "tsconfig.json"),
    metafile: true,
    logLevel: "error",
  });

  writeHtml(outDir, entryOutputs(result.metafile, outDir));
  const pdfjsFiles = copyPdfjs(outDir);

  const files = [...Object.keys(result.metafile.outputs), ...pdfjsFiles];
  const bytes = files.reduce((sum, f) => sum + statSync(path.resolve(root, f)).size, 0);
  const warnings = result.warnings.length ? `, ${result.warnings.length} warning(s)` : "";
  const shown = path.relative(process.cwd(), outDir);
  const where = shown === "" ? "." : shown.startsWith("..") ? outDir : shown;
  process.stderr.write(
    `built ${where}: index.html + ${files.length} asset(s), ` +
      `${(bytes / 1024).toFixed(1)} KiB in ${Date.now() - started} ms${warnings}\n`,
  );
}

main().catch((error) => {
  // esbuild has already printed its own messages.
  if (!Array.isArray(error?.errors)) process.stderr.write(`build failed: ${error?.message ?? error}\n`);
  else process.stderr.write(`build failed: ${error.errors.length} error(s)\n`);
  process.exit(1);
});
