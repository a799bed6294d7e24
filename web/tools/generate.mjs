// Writes the page's generated modules into web/src/documents/generated/ (git-ignored, so every
// build and every test run makes them afresh). Run as `node web/tools/generate.mjs`, or import
// it and call `generate()`.
//
// gb18030-index.ts: the gb18030 table of the WHATWG Encoding Standard (index gb18030 and index
// gb18030 ranges, in their form aligned with GB 18030-2022: 0xA3 0xA0 reads as U+3000, and
// A6D9-A6DF, A6EC, A6ED, A6F3, FE59, FE61, FE66, FE67, FE6D, FE7E, FE90, FEA0 read as
// U+FE10-U+FE19 and U+9FB4-U+9FBB instead of private-use code points), in the encoder
// direction and expanded for the Basic Multilingual Plane.
//
// Source: this Node's own TextDecoder("gb18030") (a full-ICU build), which decodes every
// two-byte pointer and every BMP four-byte pointer. Node builds differ in their ICU data, so
// the points where the index changed since GB 18030-2005 (KNOWN_POINTS) are checked and, where
// this Node disagrees, set to the current value, with a note in the module header. The
// result is then checked as a whole: every pointer maps, U+3000 is the only duplicate, the
// four-byte part is the ascending enumeration (7457 apart) of exactly the BMP code points the
// two-byte index of GB 18030-2000 did not hold, and the counts come out as 23,940 and 39,419.
// Any other disagreement stops the build: the table is never written half right.

import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const HERE = dirname(fileURLToPath(import.meta.url));
const DEFAULT_OUT_DIR = resolve(HERE, "../src/documents/generated");

const TWO_BYTE_POINTERS = 126 * 190; // lead 0x81-0xFE, trail 0x40-0x7E and 0x80-0xFE
const FOUR_BYTE_BMP_POINTERS = 39420; // 0 .. 39419
const ASTRAL_OFFSET = 189000 - 0x10000;
const E7C7_POINTER = 7457;

/**
 * The two-byte codes that GB 18030-2022 moved off the Private Use Area: [code, code point,
 * the private-use code point it had]. Those private-use code points have no code any more.
 */
const MOVED_IN_2022 = [
  [0xa6d9, 0xfe10, 0xe78d], [0xa6da, 0xfe12, 0xe78e], [0xa6db, 0xfe11, 0xe78f], [0xa6dc, 0xfe13, 0xe790],
  [0xa6dd, 0xfe14, 0xe791], [0xa6de, 0xfe15, 0xe792], [0xa6df, 0xfe16, 0xe793], [0xa6ec, 0xfe17, 0xe794],
  [0xa6ed, 0xfe18, 0xe795], [0xa6f3, 0xfe19, 0xe796], [0xfe59, 0x9fb4, 0xe81e], [0xfe61, 0x9fb5, 0xe826],
  [0xfe66, 0x9fb6, 0xe82b], [0xfe67, 0x9fb7, 0xe82c], [0xfe6d, 0x9fb8, 0xe832], [0xfe7e, 0x9fb9, 0xe843],
  [0xfe90, 0x9fba, 0xe854], [0xfea0, 0x9fbb, 0xe864],
];

/** Where the current index differs from GB 18030-2005 or from older ICU data. */
const KNOWN_POINTS = [
  // Deployed content uses 0xA3 0xA0 as the ideographic space, so the index reads it as U+3000
  // (GB 18030 has U+E5E5 there).
  { bytes: [0xa3, 0xa0], codePoint: 0x3000 },
  // GB 18030-2005 swapped U+1E3F and U+E7C7 against 2000: A8BC is U+1E3F, and four-byte
  // pointer 7457, which the ranges index gives U+1E3F, is special-cased to U+E7C7.
  { bytes: [0xa8, 0xbc], codePoint: 0x1e3f },
  { bytes: fourBytes(E7C7_POINTER), codePoint: 0xe7c7 },
  ...MOVED_IN_2022.map(([code, codePoint]) => ({ bytes: [code >> 8, code & 0xff], codePoint })),
  // Their four-byte codes keep the meaning of GB 18030-2005 (the ranges index did not change);
  // a 2022-aligned ICU reads them as the private-use code points instead.
  ...[0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((i) => ({ bytes: fourBytes(39076 + i), codePoint: 0xfe10 + i })),
  ...[0, 1, 2, 3, 4, 5, 6, 7].map((i) => ({ bytes: fourBytes(19057 + i), codePoint: 0x9fb4 + i })),
];

/**
 * Four-byte codes the decoder reads but the encoder never writes. 84 31 A4 37 is U+FFFD, but
 * a U+FFFD in a document stands for text already lost, so saving writes "?" and tells the user.
 */
const DECODE_ONLY = [0xfffd];

function fourBytes(pointer) {
  const t = Math.floor(pointer / 1260);
  const n = pointer % 1260;
  return [0x81 + Math.floor(t / 10), 0x30 + (t % 10), 0x81 + Math.floor(n / 10), 0x30 + (n % 10)];
}

function twoBytes(pointer) {
  const trail = pointer % 190;
  return [0x81 + Math.floor(pointer / 190), trail + (trail < 0x3f ? 0x40 : 0x41)];
}

function twoBytePointer([lead, trail]) {
  return (lead - 0x81) * 190 + trail - (trail < 0x7f ? 0x40 : 0x41);
}

function fourBytePointer([b1, b2, b3, b4]) {
  return ((b1 - 0x81) * 10 + (b2 - 0x30)) * 1260 + (b3 - 0x81) * 10 + (b4 - 0x30);
}

const hex = (n, width = 4) => n.toString(16).toUpperCase().padStart(width, "0");
const showBytes = (bytes) => bytes.map((b) => hex(b, 2)).join(" ");

function fail(message) {
  throw new Error(`gb18030 table: ${message}`);
}

function nodeDecoder() {
  try {
    return new TextDecoder("gb18030", { fatal: true });
  } catch {
    fail(`Node ${process.version} has no gb18030 decoder (it needs a full-ICU build)`);
  }
}

/** Reads one code sequence that must stand for exactly one BMP code point. */
function decodeOne(decoder, bytes) {
  let text;
  try {
    text = decoder.decode(new Uint8Array(bytes));
  } catch {
    return -1;
  }
  return text.length === 1 ? text.charCodeAt(0) : -1;
}

/** Decodes every pointer with Node, then applies and records the known points. */
function readNodeIndex() {
  const decoder = nodeDecoder();
  const twoByte = new Int32Array(TWO_BYTE_POINTERS);
  for (let p = 0; p < TWO_BYTE_POINTERS; p++) twoByte[p] = decodeOne(decoder, twoBytes(p));
  const fourByte = new Int32Array(FOUR_BYTE_BMP_POINTERS);
  for (let p = 0; p < FOUR_BYTE_BMP_POINTERS; p++) fourByte[p] = decodeOne(decoder, fourBytes(p));

  const corrections = [];
  for (const { bytes, codePoint } of KNOWN_POINTS) {
    const [index, pointer] =
      bytes.length === 2 ? [twoByte, twoBytePointer(bytes)] : [fourByte, fourBytePointer(bytes)];
    if (index[pointer] !== codePoint) {
      const was = index[pointer] < 0 ? "an error" : `U+${hex(index[pointer])}`;
      corrections.push(`${showBytes(bytes)}: Node gives ${was}, the index U+${hex(codePoint)}`);
      index[pointer] = codePoint;
    }
  }
  return { twoByte, fourByte, corrections };
}

/** Everything the table must satisfy; throws on the first fault. */
function check({ twoByte, fourByte }) {
  const twoByteCodes = new Set();
  for (let p = 0; p < TWO_BYTE_POINTERS; p++) {
    const cp = twoByte[p];
    if (cp < 0x80 || cp === 0xfffd || (cp >= 0xd800 && cp <= 0xdfff)) {
      fail(`two-byte code ${showBytes(twoBytes(p))} does not map (Node gives ${cp < 0 ? "an error" : hex(cp)})`);
    }
    if (twoByteCodes.has(cp) && cp !== 0x3000) fail(`U+${hex(cp)} has two two-byte codes`);
    twoByteCodes.add(cp);
  }
  if (twoByteCodes.size !== TWO_BYTE_POINTERS - 1) fail(`${twoByteCodes.size} distinct two-byte code points`);

  // The ranges index enumerates, in order, the BMP code points outside the two-byte index of
  // GB 18030-2000: today's two-byte code points, less those 2022 moved in, plus the
  // private-use ones it moved out and U+E5E5 (A3A0 then), with U+1E3F at pointer 7457 (2000
  // had U+E7C7 as two bytes), which the special case then reads as U+E7C7.
  const moved = new Set(MOVED_IN_2022.map(([, codePoint]) => codePoint));
  const oldTwoByte = new Set([...twoByteCodes].filter((cp) => !moved.has(cp) && cp !== 0x1e3f));
  for (const [, , privateUse] of MOVED_IN_2022) oldTwoByte.add(privateUse);
  oldTwoByte.add(0xe5e5);
  oldTwoByte.add(0xe7c7);
  let p = 0;
  for (let cp = 0x80; cp <= 0xffff; cp++) {
    if ((cp >= 0xd800 && cp <= 0xdfff) || oldTwoByte.has(cp)) continue;
    if (p === E7C7_POINTER && cp !== 0x1e3f) fail(`the ranges put U+${hex(cp)} at pointer 7457, not U+1E3F`);
    const want = p === E7C7_POINTER ? 0xe7c7 : cp;
    if (p >= FOUR_BYTE_BMP_POINTERS || fourByte[p] !== want) {
      const got = p >= FOUR_BYTE_BMP_POINTERS ? "nothing" : fourByte[p] < 0 ? "an error" : `U+${hex(fourByte[p])}`;
      fail(`four-byte pointer ${p} (${showBytes(fourBytes(p))}) should be U+${hex(want)}, Node gives ${got}`);
    }
    p++;
  }
  if (p !== FOUR_BYTE_BMP_POINTERS) fail(`the ranges end at pointer ${p - 1}, not 39419`);
}

/** Flat (code point, value) pairs as base64 of big-endian 16-bit numbers. */
function packPairs(pairs) {
  const bytes = Buffer.alloc(pairs.length * 4);
  pairs.forEach(([cp, value], i) => {
    bytes.writeUInt16BE(cp, i * 4);
    bytes.writeUInt16BE(value, i * 4 + 2);
  });
  return bytes.toString("base64");
}

function buildModule({ twoByte, fourByte, corrections }) {
  const twoBytePairs = [];
  for (let p = 0; p < TWO_BYTE_POINTERS; p++) {
    const [lead, trail] = twoBytes(p);
    twoBytePairs.push([twoByte[p], (lead << 8) | trail]);
  }
  // Ties (U+3000) keep pointer order, so the first code, A1A1, comes first and is the one written.
  twoBytePairs.sort((a, b) => a[0] - b[0] || a[1] - b[1]);

  const fourBytePairs = [];
  const decodeOnly = [];
  for (let p = 0; p < FOUR_BYTE_BMP_POINTERS; p++) {
    if (DECODE_ONLY.includes(fourByte[p])) decodeOnly.push(p, fourByte[p]);
    else fourBytePairs.push([fourByte[p], p]);
  }
  fourBytePairs.sort((a, b) => a[0] - b[0]);
  if (twoBytePairs.length !== 23940 || fourBytePairs.length !== 39419) {
    fail(`${twoBytePairs.length} two-byte and ${fourBytePairs.length} four-byte pairs`);
  }

  const correctionLines = corrections.length
    ? corrections.map((c) => `//   ${c}`).join("\n")
    : "//   none: this Node's decoder already follows the current index at every known point";
  return `// Generated by web/tools/generate.mjs; do not edit, and do not commit.
// Source: TextDecoder("gb18030") of Node ${process.version} (ICU ${process.versions.icu}).
// Known points set to the current WHATWG index:
${correctionLines}

/**
 * Two-byte part: ${twoBytePairs.length} pairs (code point, two-byte code with the lead byte high), one
 * per pointer of index gb18030, sorted by code point, as base64 of big-endian 16-bit numbers.
 */
export const GB18030_TWO_BYTE: string =
  "${packPairs(twoBytePairs)}";

/**
 * Four-byte part: ${fourBytePairs.length} pairs (code point, four-byte pointer) for the BMP code
 * points without a two-byte code, sorted by code point, in the same form.
 */
export const GB18030_FOUR_BYTE: string =
  "${packPairs(fourBytePairs)}";

/** (pointer, code point) pairs that decode but are never written. */
export const GB18030_FOUR_BYTE_DECODE_ONLY: readonly number[] = [${decodeOnly.join(", ")}];

/** A code point above U+FFFF has the four-byte pointer code point + this. */
export const GB18030_ASTRAL_OFFSET = ${ASTRAL_OFFSET};
`;
}

/** Writes `text` to `path` unless it already holds it; a rename, so a reader never sees half. */
function writeIfChanged(path, text) {
  if (existsSync(path) && readFileSync(path, "utf8") === text) return false;
  const temp = `${path}.${process.pid}.tmp`;
  writeFileSync(temp, text);
  renameSync(temp, path);
  return true;
}

/**
 * Generates every module into `outDir` and answers what it did, one line per module.
 * @param {{ outDir?: string }} [options]
 * @returns {string[]}
 */
export function generate({ outDir = DEFAULT_OUT_DIR } = {}) {
  mkdirSync(outDir, { recursive: true });
  const index = readNodeIndex();
  check(index);
  const path = join(outDir, "gb18030-index.ts");
  const wrote = writeIfChanged(path, buildModule(index));
  const corrected = index.corrections.length ? `, ${index.corrections.length} known points corrected` : "";
  return [`${wrote ? "wrote" : "up to date:"} ${path}${corrected}`];
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  try {
    for (const line of generate()) console.log(line);
  } catch (error) {
    console.error(error instanceof Error ? error.message : error);
    process.exit(1);
  }
}
