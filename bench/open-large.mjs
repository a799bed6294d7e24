// Opening a large file in the real web view: about 10 MB of UTF-8 and of GB18030 text, from
// `openPath` until the editor shows the text (until the document holds it while the page has
// no editor), beside the web view's own TextDecoder decoding the UTF-8 bytes in the same run.
// Also split up: the read across the bridge, `decodeFile` alone, and `openBytes` (decode,
// line ends, the new tab and the editor). Prints medians and ratios; asserts nothing.
//   QUILLBOOK_BIN=build/quillbook node bench/open-large.mjs [megabytes] [runs]
import { build } from "esbuild";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startApp } from "../tests/e2e/harness.mjs";
import { generate } from "../web/tools/generate.mjs";
import { sampleCjkText } from "./lib.mjs";

const ROOT = resolve(fileURLToPath(import.meta.url), "../..");
const MEGABYTES = Number(process.argv[2] ?? 10);
const RUNS = Number(process.argv[3] ?? 5);

// The page's own encoder writes the GB18030 sample: Node has no GB18030 encoder.
generate();
const work = mkdtempSync(join(tmpdir(), "qb-bench-open-"));
const bundle = join(work, "documents.mjs");
await build({
  entryPoints: [join(ROOT, "web/src/documents/index.ts")],
  bundle: true,
  format: "esm",
  platform: "neutral",
  target: "es2021",
  outfile: bundle,
  logLevel: "warning",
});
const documents = await import(pathToFileURL(bundle).href);
// The same codec as a script for the web view, to time its decoding there apart from the
// rest of opening (evaluated through the debugging protocol, beside the page's own copy).
const pageCodec = await build({
  entryPoints: [join(ROOT, "web/src/documents/encoding.ts")],
  bundle: true,
  format: "iife",
  globalName: "__qbBenchCodec",
  target: "chrome102",
  write: false,
  logLevel: "warning",
});


const target = MEGABYTES * 1e6;
const probe = sampleCjkText(100000);
const utf8PerUnit = new TextEncoder().encode(probe).length / probe.length;
const gbPerUnit = (await documents.encodeText(probe, "gb18030")).bytes.length / probe.length;
const utf8Path = join(work, "large-utf8.txt");
const gbPath = join(work, "large-gb18030.txt");
writeFileSync(utf8Path, new TextEncoder().encode(sampleCjkText(Math.round(target / utf8PerUnit))));
const gb = await documents.encodeText(sampleCjkText(Math.round(target / gbPerUnit)), "gb18030");
if (gb.unmappable.length) throw new Error("the GB18030 sample has characters GB18030 cannot write");
writeFileSync(gbPath, gb.bytes);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const app = await startApp();
try {
  await app.page.evaluate(pageCodec.outputFiles[0].text);
  /** One run in the page: read, open the read bytes, open by path, and TextDecoder on UTF-8. */
  const measure = (path, run) =>
    app.eval(
      async (p, tag) => {
        const qb = window.__qbApp;
        const shows = (text) => (qb.editor ? qb.editor.getValue().length === text.length : qb.active()?.text === text);
        const waitShown = async (text) => {
          while (!shows(text)) await new Promise((r) => requestAnimationFrame(r));
        };
        const closeActive = () => qb.closeDocument(qb.active().id, true);

        let t = performance.now();
        const bytes = await qb.platform.readFile(p);
        const read = performance.now() - t;

        t = performance.now();
        await qb.openBytes({ path: `${p}#${tag}`, name: "large.txt" }, bytes);
        const text = qb.active().text;
        await waitShown(text);
        const openBytes = performance.now() - t;
        await closeActive();

        t = performance.now();
        await qb.openPath(p);
        await waitShown(qb.active().text);
        const openPath = performance.now() - t;
        const encoding = qb.active().encoding;
        await closeActive();

        t = performance.now();
        await window.__qbBenchCodec.decodeFile(bytes);
        const decode = performance.now() - t;

        t = performance.now();
        new TextDecoder("utf-8").decode(bytes);
        const textDecoder = performance.now() - t;
        return { bytes: bytes.length, encoding, read, decode, openBytes, openPath, textDecoder, editor: !!qb.editor };
      },
      path,
      run,
    );

  const series = { utf8: [], gb: [] };
  // Interleaved, with one warm-up round, so that a busy moment affects both alike.
  for (let run = -1; run < RUNS; run++) {
    const u = await measure(utf8Path, `u${run}`);
    const g = await measure(gbPath, `g${run}`);
    if (run >= 0) {
      series.utf8.push(u);
      series.gb.push(g);
    }
  }
  const med = (list, key) => median(list.map((r) => r[key]));
  const utf8Decoder = med(series.utf8, "textDecoder");
  const row = (label, list) => {
    const first = list[0];
    const mb = (first.bytes / 1e6).toFixed(1);
    return (
      `${label.padEnd(8)} ${mb.padStart(5)} MB (${first.encoding.padEnd(7)})  read ${med(list, "read").toFixed(0).padStart(5)} ms` +
      `  decodeFile ${med(list, "decode").toFixed(0).padStart(5)} ms  openBytes ${med(list, "openBytes").toFixed(0).padStart(5)} ms` +
      `  openPath ${med(list, "openPath").toFixed(0).padStart(5)} ms`
    );
  };
  console.log(`medians of ${RUNS} runs in the web view; until ${series.utf8[0].editor ? "the editor shows the text" : "the document holds the text (no editor yet)"}`);
  console.log(row("UTF-8", series.utf8));
  console.log(row("GB18030", series.gb));
  console.log(`baseline: the web view's TextDecoder on the UTF-8 file: ${utf8Decoder.toFixed(1)} ms`);
  const ratio = (key, list) => (med(list, key) / utf8Decoder).toFixed(2);
  console.log(`decodeFile / TextDecoder UTF-8: UTF-8 ${ratio("decode", series.utf8)}x, GB18030 ${ratio("decode", series.gb)}x (aim for GB18030: within 3x)`);
  console.log(`openBytes  / TextDecoder UTF-8: UTF-8 ${ratio("openBytes", series.utf8)}x, GB18030 ${ratio("openBytes", series.gb)}x`);
  console.log(`openPath   / TextDecoder UTF-8: UTF-8 ${ratio("openPath", series.utf8)}x, GB18030 ${ratio("openPath", series.gb)}x`);
} finally {
  await app.close();
  rmSync(work, { recursive: true, force: true });
}
