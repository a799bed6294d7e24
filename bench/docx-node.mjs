// Word export speed in Node: markdownToDocx of about 1 MB of Markdown beside the page's
// markdown-it parsing the same text alone (aim: within 3x), and the package's ZIP writer beside
// fflate's zipSync at level 0 on the same nine parts (aim: within 1.5x). Prints medians and
// ratios for 1 MB and the figures for 20 MB; asserts nothing.
//
//   node bench/docx-node.mjs [runs]
import { zipSync } from "fflate";
import markdownIt from "markdown-it";
import { importPageModules } from "./lib.mjs";

const runs = Number(process.argv[2]) || 7;

const docx = await importPageModules(
  'export * from "./web/src/docx/index.ts";\nexport { parseMarkdown } from "./web/src/markdown/index.ts";\n',
);

function section(i) {
  return `## Section ${i}

Paragraph ${i} has **bold**, *emphasis*, ~~struck~~ words, \`inline code\`, $x_{${i % 50}}$ and a link to
[page ${i}](https://example.org/page/${i % 300}). It goes on for a while, as prose in real notes does,
with 中文的句子和标点，也有英文。

1. first item ${i}
2. second item
   - nested bullet
3. third item

| name | value | note |
|:-----|------:|------|
| a${i} | ${i * 3} | [cell](https://example.com/${i % 40}) |
| b${i} | ${i * 7} | 第二行 |

\`\`\`python
def area_${i}(r):
    return 3.14159 * r * r  # circle ${i}
\`\`\`

> A quoted remark ${i},
> over two lines.

![figure ${i}](fig${i}.png)

`;
}

function documentOf(chars) {
  const parts = ["# Benchmark document\n\n"];
  let length = parts[0].length;
  for (let i = 0; length < chars; i++) {
    const s = section(i);
    parts.push(s);
    length += s.length;
  }
  return parts.join("");
}

function time(fn) {
  const start = performance.now();
  const value = fn();
  return [performance.now() - start, value];
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (ms) => `${ms.toFixed(1).padStart(9)} ms`;

/** The nine parts of the package of `text`, as the ZIP writer receives them. */
function partsOf(bytes) {
  // Read the stored archive back by its central directory: the parts are stored as they are.
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = bytes.length - 22;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries = [];
  for (let i = 0; i < count; i++) {
    const nameLength = view.getUint16(at + 28, true);
    const size = view.getUint32(at + 24, true);
    const local = view.getUint32(at + 42, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
    const dataAt = local + 30 + nameLength;
    entries.push({ name, bytes: bytes.slice(dataAt, dataAt + size) });
    at += 46 + nameLength;
  }
  return entries;
}

function measure(label, chars, rounds) {
  const text = documentOf(chars);
  const plain = markdownIt("default", { html: false, linkify: true, breaks: true, typographer: false });
  const date = new Date();
  // Warm up both sides once.
  const [, first] = time(() => docx.markdownToDocx(text, { title: "bench", breaks: true }));
  docx.parseMarkdown(text);
  const entries = partsOf(first.bytes);
  const fflateInput = Object.fromEntries(entries.map((e) => [e.name, [e.bytes, { level: 0, mtime: date }]]));
  zipSync(fflateInput);
  docx.buildZip(entries, date);

  const exportMs = [];
  const parseMs = [];
  const plainMs = [];
  const zipMs = [];
  const fflateMs = [];
  // Interleaved, so drift in the machine's speed hits both sides alike.
  for (let r = 0; r < rounds; r++) {
    exportMs.push(time(() => docx.markdownToDocx(text, { title: "bench", breaks: true }))[0]);
    parseMs.push(time(() => docx.parseMarkdown(text))[0]);
    plainMs.push(time(() => plain.parse(text, {}))[0]);
    zipMs.push(time(() => docx.buildZip(entries, date))[0]);
    fflateMs.push(time(() => zipSync(fflateInput))[0]);
  }
  const bytes = entries.reduce((n, e) => n + e.bytes.length, 0);
  console.log(`${label}: ${(text.length / 1e6).toFixed(2)} M chars of Markdown, a ${(first.bytes.length / 1e6).toFixed(2)} MB package (${(bytes / 1e6).toFixed(2)} MB of parts), ${rounds} runs each`);
  console.log(`  markdownToDocx, median:              ${fmt(median(exportMs))}`);
  console.log(`  parseMarkdown (the page's markdown-it): ${fmt(median(parseMs))}`);
  console.log(`  plain markdown-it parse:             ${fmt(median(plainMs))}`);
  console.log(`  ratio markdownToDocx / parseMarkdown: ${(median(exportMs) / median(parseMs)).toFixed(2).padStart(8)}   (aim 3)`);
  console.log(`  buildZip, median:                    ${fmt(median(zipMs))}`);
  console.log(`  fflate zipSync level 0, median:      ${fmt(median(fflateMs))}`);
  console.log(`  ratio buildZip / fflate:             ${(median(zipMs) / median(fflateMs)).toFixed(2).padStart(8)}   (aim 1.5)`);
}

measure("1 MB", 1_000_000, runs);
measure("20 MB", 20_000_000, Math.max(3, Math.ceil(runs / 3)));
