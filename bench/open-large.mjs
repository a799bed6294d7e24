// Opening a large file in the real web view: about 10 MB of UTF-8 and of GB18030 text, from
// `openPath` until the editor shows the text (until the document holds it while the page has
// no editor), beside the web view's own TextDecoder decoding the UTF-8 bytes in the same run.
// Also split up: the read across the bridge (the platform's `readFile`, and the command's plain
// base64 answer beside it), `decodeFile` alone, and `openBytes` (decode, line ends, the new tab
// and the editor). Writes the same way: the platform's `saveFile` (bytes as they are) beside
// write_file_bytes with base64 text. Then the GUI thread's longest stall while a file of the
// read limit (320 MiB) is read, beside the same time idle, and the resident memory of the
// program's processes with the 10 MB file open. Prints medians and ratios; asserts nothing.
//   QUILLBOOK_BIN=build/quillbook node bench/open-large.mjs [megabytes] [runs] [--base64-stall]
// --base64-stall also measures the stall of the plain base64 answer for 320 MiB (slow, and it
// needs a few GiB of memory).
import { build } from "esbuild";
import { mkdtempSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "../tests/e2e/harness.mjs";
import { generate } from "../web/tools/generate.mjs";
import { importPageModules, processTreeRss, ROOT, quietNetwork, sampleCjkText } from "./lib.mjs";

const numbers = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const MEGABYTES = Number(numbers[0] ?? 10);
const RUNS = Number(numbers[1] ?? 5);
const BASE64_STALL = process.argv.includes("--base64-stall");
const READ_LIMIT = 320 * 1024 * 1024;

// The page's own encoder writes the GB18030 sample: Node has no GB18030 encoder.
generate();
const work = mkdtempSync(join(tmpdir(), "qb-bench-open-"));
const documents = await importPageModules('export * from "./web/src/documents/index.ts";', { platform: "neutral", target: "es2021" });
// The same codec as a script for the web view, to time its decoding there apart from the
// rest of opening (evaluated through the debugging protocol, beside the page's own copy).
const pageCodec = await build({
  stdin: {
    contents: 'export * from "./web/src/documents/encoding.ts"; export { base64ToBytes, bytesToBase64 } from "./web/src/util/base64.ts";',
    resolveDir: ROOT,
    loader: "ts",
  },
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

// A file of the read limit: sparse, so it costs no disk, and read like any other.
const limitPath = join(work, "limit.bin");
writeFileSync(limitPath, "");
truncateSync(limitPath, READ_LIMIT);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(0)} MiB`;

const app = await startApp();
try {
  await quietNetwork(app.page);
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
        // Each piece starts from a quiet page, so that one piece's garbage is not another's time.
        const quiet = () => new Promise((r) => setTimeout(r, 250));

        await quiet();
        let t = performance.now();
        const bytes = await qb.platform.readFile(p);
        const read = performance.now() - t;

        await quiet();
        t = performance.now();
        window.__qbBenchCodec.base64ToBytes(await window.__QB_SHELL__.core.invoke("read_file_bytes", { path: p }));
        const readBase64 = performance.now() - t;

        await quiet();
        t = performance.now();
        await qb.platform.saveFile({ path: `${p}.saved`, name: "saved" }, bytes);
        const write = performance.now() - t;

        await quiet();
        t = performance.now();
        const data = window.__qbBenchCodec.bytesToBase64(bytes);
        await window.__QB_SHELL__.core.invoke("write_file_bytes", { path: `${p}.saved`, data });
        const writeBase64 = performance.now() - t;

        await quiet();
        t = performance.now();
        await qb.openBytes({ path: `${p}#${tag}`, name: "large.txt" }, bytes);
        const text = qb.active().text;
        await waitShown(text);
        const openBytes = performance.now() - t;
        await closeActive();

        await quiet();
        t = performance.now();
        await qb.openPath(p);
        await waitShown(qb.active().text);
        const openPath = performance.now() - t;
        const encoding = qb.active().encoding;
        await closeActive();

        await quiet();
        t = performance.now();
        await window.__qbBenchCodec.decodeFile(bytes);
        const decode = performance.now() - t;

        await quiet();
        t = performance.now();
        new TextDecoder("utf-8").decode(bytes);
        const textDecoder = performance.now() - t;
        return { bytes: bytes.length, encoding, read, readBase64, write, writeBase64, decode, openBytes, openPath, textDecoder, editor: !!qb.editor };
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
      ` (base64 answer ${med(list, "readBase64").toFixed(0).padStart(5)} ms)` +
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
  console.log(`openPath   / TextDecoder UTF-8: UTF-8 ${ratio("openPath", series.utf8)}x, GB18030 ${ratio("openPath", series.gb)}x (aim for UTF-8: within 4x)`);
  console.log(`read       / base64 answer:     UTF-8 ${(med(series.utf8, "read") / med(series.utf8, "readBase64")).toFixed(2)}x`);
  console.log(
    `write 10 MB: saveFile ${med(series.utf8, "write").toFixed(0)} ms, base64 text ${med(series.utf8, "writeBase64").toFixed(0)} ms,` +
      ` ratio ${(med(series.utf8, "write") / med(series.utf8, "writeBase64")).toFixed(2)}x (both with the flush to disk)`,
  );

  // The GUI thread while the largest readable file crosses, beside the same time idle.
  const stallOf = async (read) => {
    await app.invoke("test_gui_stall", { reset: true });
    const ms = await app.eval(read, limitPath);
    const stall = (await app.invoke("test_gui_stall")).value.longestMs;
    return { ms, stall };
  };
  const viaTicket = await stallOf(async (p) => {
    const t = performance.now();
    const bytes = await window.__qbApp.platform.readFile(p);
    if (bytes.length !== 320 * 1024 * 1024) throw new Error(`read ${bytes.length} bytes`);
    return performance.now() - t;
  });
  const idleStall = await (async () => {
    await app.invoke("test_gui_stall", { reset: true });
    await new Promise((r) => setTimeout(r, viaTicket.ms));
    return (await app.invoke("test_gui_stall")).value.longestMs;
  })();
  console.log(
    `GUI thread, longest stall while 320 MiB are read: ${viaTicket.stall.toFixed(1)} ms (read in ${viaTicket.ms.toFixed(0)} ms);` +
      ` idle for as long: ${idleStall.toFixed(1)} ms (aim: never above 50 ms)`,
  );
  if (BASE64_STALL) {
    const viaBase64 = await stallOf(async (p) => {
      const t = performance.now();
      const text = await window.__QB_SHELL__.core.invoke("read_file_bytes", { path: p });
      if (text.length < 400e6) throw new Error("short answer");
      return performance.now() - t;
    });
    console.log(`  the plain base64 answer for the same file: longest stall ${viaBase64.stall.toFixed(0)} ms (read in ${viaBase64.ms.toFixed(0)} ms)`);
  }

  // Memory with the 10 MB file open in the editor, after a collection where the page offers one.
  await app.eval(async (p) => {
    const qb = window.__qbApp;
    await qb.openPath(p);
    const text = qb.active().text;
    while (qb.editor ? qb.editor.getValue().length !== text.length : qb.active()?.text !== text)
      await new Promise((r) => setTimeout(r, 20));
    if (typeof window.gc === "function") window.gc();
  }, utf8Path);
  await new Promise((r) => setTimeout(r, 1000));
  const processes = processTreeRss(app.child.pid);
  const own = processes.find((p) => p.pid === app.child.pid);
  const web = processes.filter((p) => p.pid !== app.child.pid);
  const total = processes.reduce((sum, p) => sum + p.rss, 0);
  console.log(
    `RSS with the 10 MB file open: program ${mib(own?.rss ?? 0)}, web engine processes ${mib(web.reduce((s, p) => s + p.rss, 0))}` +
      ` (${web.map((p) => `${p.name} ${mib(p.rss)}`).join(", ")}), together ${mib(total)}`,
  );
} finally {
  await app.close();
  rmSync(work, { recursive: true, force: true });
}
