#!/usr/bin/env node
// Builds the page: node web/build.mjs [outDir]   (outDir defaults to dist/ at the repo root)
//
// Bundles the two pages with esbuild into outDir/assets/ and writes their HTML from the
// templates with the hashed script and style sheet names put in: outDir/index.html from
// web/index.html (web/src/main.ts), and outDir/capture-toast.html, the capture prompt
// window's page, from web/capture-toast.html (web/src/capture/toast-main.ts). The spell
// checker's worker is an entry of its own, and the English dictionary (with its licence)
// is copied beside it; the page learns their names through QB_SPELL_ASSETS. The preview's
// render worker shares the page's chunks and starts from assets/render-worker.js
// (QB_RENDER_WORKER). The PDF
// reader's worker and data go to outDir/pdfjs/ as they ship. Prints one summary line to
// stderr on success; exits non-zero on any failure.

import { execFileSync } from "node:child_process";
import { copyFileSync, cpSync, existsSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const webDir = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(webDir);
const generator = path.join(webDir, "tools", "generate.mjs");
const spellWorkerEntry = path.join(webDir, "src", "spell", "spell-worker.ts");
// The preview's render worker is an entry of the page's own build, so that it shares the
// page's chunks (the Markdown pipeline, KaTeX, the code languages). It starts from a file of
// a fixed name, which the page knows, that imports the entry under its hashed name.
const renderWorkerEntry = path.join(webDir, "src", "preview", "render-worker.ts");
const RENDER_WORKER_FILE = "assets/render-worker.js";
const dictionaryDir = path.join(root, "node_modules", "dictionary-en");
// The dictionary's files and where they go under outDir (the licence ships with the words).
const DICTIONARY_FILES = [
  ["index.aff", "assets/dictionary-en/index.aff"],
  ["index.dic", "assets/dictionary-en/index.dic"],
  ["license", "assets/dictionary-en/license.txt"],
];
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

// Each page: its entry script, its template, how the template refers to the script, and
// the HTML file it becomes.
const PAGES = [
  { entry: path.join(webDir, "src", "main.ts"), template: path.join(webDir, "index.html"), scriptRef: 'src="./src/main.ts"', out: "index.html" },
  {
    entry: path.join(webDir, "src", "capture", "toast-main.ts"),
    template: path.join(webDir, "capture-toast.html"),
    scriptRef: 'src="./src/capture/toast-main.ts"',
    out: "capture-toast.html",
  },
];

// How a template may refer to the style sheet; the build swaps it for the bundle's.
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
  for (const page of PAGES) rmSync(path.join(outDir, page.out), { force: true });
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

function entryOutputs(metafile, outDir, entry) {
  const entryRel = path.relative(root, entry).split(path.sep).join("/");
  for (const [file, output] of Object.entries(metafile.outputs)) {
    if (output.entryPoint !== entryRel) continue;
    const href = (p) => "./" + path.relative(outDir, path.resolve(root, p)).split(path.sep).join("/");
    // Every chunk the entry imports before it runs, however deep: named in the page, they are
    // all asked for at once instead of one level of imports after the other.
    const statics = new Set();
    const visit = (f) => {
      for (const imported of metafile.outputs[f]?.imports ?? []) {
        if (imported.kind !== "import-statement" || statics.has(imported.path)) continue;
        statics.add(imported.path);
        visit(imported.path);
      }
    };
    visit(file);
    return { script: href(file), style: output.cssBundle ? href(output.cssBundle) : null, preload: [...statics].map(href) };
  }
  throw new BuildError(`esbuild produced no output for ${entryRel}`);
}

const commonOptions = {
  absWorkingDir: root,
  bundle: true,
  format: "esm",
  platform: "browser",
  target: ["chrome102"],
  minify: true,
  sourcemap: false,
  tsconfig: path.join(root, "tsconfig.json"),
  metafile: true,
  logLevel: "error",
};

// The worker is one file of its own (a module worker): nothing of it is shared with the pages.
async function buildSpellWorker(outDir) {
  const result = await esbuild.build({
    ...commonOptions,
    entryPoints: [spellWorkerEntry],
    outdir: outDir,
    entryNames: "assets/[name]-[hash]",
  });
  const file = Object.keys(result.metafile.outputs).find((f) => f.endsWith(".js"));
  if (!file) throw new BuildError("esbuild produced no output for the spell worker");
  return { result, href: "./" + path.relative(outDir, path.resolve(root, file)).split(path.sep).join("/") };
}

function copyDictionary(outDir) {
  for (const [from, to] of DICTIONARY_FILES) {
    const source = path.join(dictionaryDir, from);
    if (!existsSync(source)) throw new BuildError(`${source} is missing: run npm install`);
    mkdirSync(path.dirname(path.join(outDir, to)), { recursive: true });
    copyFileSync(source, path.join(outDir, to));
  }
  return DICTIONARY_FILES.map(([, to]) => to);
}

function writeHtml(outDir, page, { script, style, preload = [] }) {
  const name = path.relative(root, page.template);
  let html = readFileSync(page.template, "utf8");
  if (!html.includes(page.scriptRef)) throw new BuildError(`${name} lacks the script reference ${page.scriptRef}`);
  html = html.replace(page.scriptRef, `src="${script}"`);
  const preloads = preload.map((href) => `<link rel="modulepreload" href="${href}" />`).join("\n    ");
  if (preloads) html = html.replace(/(\n\s*)(<script[^>]*type="module")/, `$1${preloads}$1$2`);
  const link = style ? `<link rel="stylesheet" href="${style}" />` : "";
  if (STYLE_LINK.test(html)) html = html.replace(STYLE_LINK, link);
  else if (style) html = html.replace("</head>", `  ${link}\n  </head>`);
  writeFileSync(path.join(outDir, page.out), html);
}

async function main() {
  const started = Date.now();
  const outDir = path.resolve(process.argv[2] ?? path.join(root, "dist"));
  runGenerator();
  removeStale(outDir);
  mkdirSync(outDir, { recursive: true });

  const worker = await buildSpellWorker(outDir);
  const copied = copyDictionary(outDir);
  const spellAssets = {
    worker: worker.href,
    aff: "./" + DICTIONARY_FILES[0][1],
    dic: "./" + DICTIONARY_FILES[1][1],
  };

  const result = await esbuild.build({
    ...commonOptions,
    entryPoints: [...PAGES.map((page) => page.entry), renderWorkerEntry],
    outdir: outDir,
    splitting: true,
    entryNames: "assets/[name]-[hash]",
    chunkNames: "assets/[name]-[hash]",
    assetNames: "assets/[name]-[hash]",
    loader: { ".woff2": "file", ".woff": "file", ".ttf": "file", ".png": "file", ".svg": "file", ".md": "text" },
    define: { QB_SPELL_ASSETS: JSON.stringify(spellAssets), QB_RENDER_WORKER: JSON.stringify("./" + RENDER_WORKER_FILE) },
  });

  for (const page of PAGES) writeHtml(outDir, page, entryOutputs(result.metafile, outDir, page.entry));
  const renderWorker = entryOutputs(result.metafile, outDir, renderWorkerEntry).script;
  const bootstrap = path.join(outDir, RENDER_WORKER_FILE);
  writeFileSync(bootstrap, `import ${JSON.stringify("./" + path.basename(renderWorker))};\n`);
  const pdfjsFiles = copyPdfjs(outDir);

  const files = [
    ...Object.keys(result.metafile.outputs),
    ...Object.keys(worker.result.metafile.outputs),
    ...copied.map((f) => path.relative(root, path.join(outDir, f))),
    path.relative(root, bootstrap),
    ...pdfjsFiles,
  ];
  const bytes = files.reduce((sum, f) => sum + statSync(path.resolve(root, f)).size, 0);
  const warningCount = result.warnings.length + worker.result.warnings.length;
  const warnings = warningCount ? `, ${warningCount} warning(s)` : "";
  const shown = path.relative(process.cwd(), outDir);
  const where = shown === "" ? "." : shown.startsWith("..") ? outDir : shown;
  process.stderr.write(
    `built ${where}: ${PAGES.map((p) => p.out).join(", ")} + ${files.length} asset(s), ` +
      `${(bytes / 1024).toFixed(1)} KiB in ${Date.now() - started} ms${warnings}\n`,
  );
}

main().catch((error) => {
  // esbuild has already printed its own messages.
  if (!Array.isArray(error?.errors)) process.stderr.write(`build failed: ${error?.message ?? error}\n`);
  else process.stderr.write(`build failed: ${error.errors.length} error(s)\n`);
  process.exit(1);
});
