// Decoding and encoding speed of our GB18030 codec against Node's own UTF-8 and GB18030
// codecs, on about 10 MB of mostly Chinese text. Prints MB/s; asserts nothing.
//   node bench/gb18030-node.mjs [megabytes]
import { generate } from "../web/tools/generate.mjs";
import { importPageModules, sampleCjkText } from "./lib.mjs";

const MEGABYTES = Number(process.argv[2] ?? 10);
const RUNS = 7;

generate();
const documents = await importPageModules('export * from "./web/src/documents/index.ts";', { platform: "neutral", target: "es2021" });


function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Median MB/s of `run` over `bytes` bytes, after two warm-up runs. */
function speed(bytes, run) {
  run();
  run();
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    run();
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  return bytes / 1e6 / median(times);
}

const loadStart = process.hrtime.bigint();
const table = await documents.loadGb18030Table();
const loadMs = Number(process.hrtime.bigint() - loadStart) / 1e6;
const targetBytes = MEGABYTES * 1e6;
// Size each sample to the target from the bytes per unit of a small one.
const probe = sampleCjkText(100000);
const gbPerUnit = documents.encodeGb18030Text(table, probe).bytes.length / probe.length;
const utf8PerUnit = new TextEncoder().encode(probe).length / probe.length;
const gbText = sampleCjkText(Math.round(targetBytes / gbPerUnit));
const gbBytes = documents.encodeGb18030Text(table, gbText).bytes;
const utf8Bytes = new TextEncoder().encode(sampleCjkText(Math.round(targetBytes / utf8PerUnit)));

const utf8Decoder = new TextDecoder("utf-8");
const nodeGbDecoder = new TextDecoder("gb18030");
const decoded = documents.decodeGb18030Bytes(table, gbBytes).text;
if (decoded !== gbText) throw new Error("the sample does not survive a round trip");

const rows = [
  ["decode utf-8 (TextDecoder)", utf8Bytes.length, () => utf8Decoder.decode(utf8Bytes)],
  ["decode gb18030 (ours)", gbBytes.length, () => documents.decodeGb18030Bytes(table, gbBytes)],
  ["decode gb18030 (Node TextDecoder)", gbBytes.length, () => nodeGbDecoder.decode(gbBytes)],
  ["encode utf-8 (TextEncoder)", utf8Bytes.length, () => new TextEncoder().encode(decoded)],
  ["encode gb18030 (ours)", gbBytes.length, () => documents.encodeGb18030Text(table, gbText)],
];

console.log(`Node ${process.version}; ${(gbBytes.length / 1e6).toFixed(1)} MB GB18030, ${(utf8Bytes.length / 1e6).toFixed(1)} MB UTF-8`);
const results = new Map();
for (const [name, size, run] of rows) {
  const mbps = speed(size, run);
  results.set(name, mbps);
  console.log(`${name.padEnd(36)} ${mbps.toFixed(0).padStart(6)} MB/s`);
}
const ratio = results.get("decode utf-8 (TextDecoder)") / results.get("decode gb18030 (ours)");
console.log(`gb18030 decode takes ${ratio.toFixed(2)}x the time of utf-8 decode per byte`);
console.log(`first loadGb18030Table() (module evaluation and unpack): ${loadMs.toFixed(1)} ms`);
