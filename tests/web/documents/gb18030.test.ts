import "./generated";
import { describe, expect, test, vi } from "vitest";
import {
  GB18030_SLICE_UNITS,
  decodeGb18030,
  decodeGb18030Bytes,
  encodeGb18030,
  encodeGb18030Text,
  gb18030FourBytes,
} from "../../../web/src/documents/gb18030";
import { loadGb18030Table } from "../../../web/src/documents/gb18030-table";

const table = await loadGb18030Table();

/** "A2 E3" -> bytes */
function bytes(hex: string): Uint8Array {
  return Uint8Array.from(hex.split(/\s+/).filter(Boolean), (h) => parseInt(h, 16));
}

function hex(data: Uint8Array): string {
  return Array.from(data, (b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
}

function pairs(flat: Uint16Array): [number, number][] {
  const out: [number, number][] = [];
  for (let i = 0; i < flat.length; i += 2) out.push([flat[i], flat[i + 1]]);
  return out;
}

const isSurrogate = (cp: number) => cp >= 0xd800 && cp <= 0xdfff;
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** The 20 BMP code points at or above U+0080 that GB18030 writes as "?". */
const UNMAPPABLE = [0xe5e5, 0xfffd, ...range(0xe78d, 0xe796), 0xe81e, 0xe826, 0xe82b, 0xe82c, 0xe832, 0xe843, 0xe854, 0xe864];
/** Code points that have a two-byte code and still a four-byte one from before GB 18030-2022. */
const IN_BOTH_PARTS = [...range(0x9fb4, 0x9fbb), ...range(0xfe10, 0xfe19)];

describe("the table", () => {
  const twoByte = pairs(table.twoByte);
  const fourByte = pairs(table.fourByte);

  test("has one two-byte pair per pointer and the four-byte pairs of the BMP, sorted by code point", () => {
    expect(twoByte).toHaveLength(23940);
    expect(fourByte).toHaveLength(39419);
    expect(table.astralOffset).toBe(123464);
    for (let i = 1; i < twoByte.length; i++) expect(twoByte[i][0]).toBeGreaterThanOrEqual(twoByte[i - 1][0]);
    for (let i = 1; i < fourByte.length; i++) expect(fourByte[i][0]).toBeGreaterThan(fourByte[i - 1][0]);
    expect(new Set(twoByte.map(([, code]) => code)).size).toBe(23940);
  });

  test("lists U+3000 twice, A1A1 before A3A0, and no other code point twice", () => {
    const seen = new Map<number, number[]>();
    for (const [cp, code] of twoByte) seen.set(cp, [...(seen.get(cp) ?? []), code]);
    expect([...seen].filter(([, codes]) => codes.length > 1)).toEqual([[0x3000, [0xa1a1, 0xa3a0]]]);
  });

  test("covers every BMP code point from U+0080 but the 20 unmappable ones and the surrogates", () => {
    const two = new Set(twoByte.map(([cp]) => cp));
    const four = new Set(fourByte.map(([cp]) => cp));
    const neither = range(0x80, 0xffff).filter((cp) => !two.has(cp) && !four.has(cp) && !isSurrogate(cp));
    expect(neither).toEqual([...UNMAPPABLE].sort((a, b) => a - b));
    expect([...two].filter((cp) => four.has(cp))).toEqual(IN_BOTH_PARTS);
  });

  test.for([
    { name: "U+0080", codePoint: 0x0080, pointer: 0 },
    { name: "U+1E3F", codePoint: 0x1e3f, pointer: undefined }, // two bytes now; pointer 7457 is U+E7C7's
    { name: "U+E7C7", codePoint: 0xe7c7, pointer: 7457 },
    { name: "U+FE10", codePoint: 0xfe10, pointer: 39076 },
    { name: "U+9FB4", codePoint: 0x9fb4, pointer: 19057 },
    { name: "U+FFFE", codePoint: 0xfffe, pointer: 39418 },
    { name: "U+FFFF", codePoint: 0xffff, pointer: 39419 },
  ])("four-byte part: $name has pointer $pointer", ({ codePoint, pointer }) => {
    expect(new Map(fourByte).get(codePoint)).toBe(pointer);
  });

  test("a second load answers the same table without loading again", async () => {
    const [a, b] = await Promise.all([loadGb18030Table(), loadGb18030Table()]);
    expect(a).toBe(table);
    expect(b).toBe(table);
  });
});

describe("gb18030FourBytes", () => {
  test.for([
    { pointer: 0, expected: "81 30 81 30" },
    { pointer: 7457, expected: "81 35 F4 37" },
    { pointer: 39419, expected: "84 31 A4 39" },
    { pointer: 189000, expected: "90 30 81 30" },
    { pointer: 1237575, expected: "E3 32 9A 35" },
  ])("pointer $pointer is $expected", ({ pointer, expected }) => {
    expect(hex(gb18030FourBytes(pointer))).toBe(expected);
  });
});

// Each row holds in both directions: the text encodes to the bytes, and the bytes decode to the text.
test.for([
  { name: "ASCII", text: "A~\u007f", bytes: "41 7E 7F" },
  { name: "euro sign", text: "\u20ac", bytes: "A2 E3" },
  { name: "ideographic space, first code", text: "\u3000", bytes: "A1 A1" },
  { name: "first two-byte pointer", text: "\u4e02", bytes: "81 40" },
  { name: "last two-byte pointer", text: "\ue4c5", bytes: "FE FE" },
  { name: "trail byte 0x80", text: "\u4e90", bytes: "81 80" },
  { name: "U+1E3F, two bytes since 2005", text: "\u1e3f", bytes: "A8 BC" },
  { name: "U+FE10, two bytes since 2022", text: "\ufe10", bytes: "A6 D9" },
  { name: "U+FE19, two bytes since 2022", text: "\ufe19", bytes: "A6 F3" },
  { name: "U+9FB4, two bytes since 2022", text: "\u9fb4", bytes: "FE 59" },
  { name: "U+9FBB, two bytes since 2022", text: "\u9fbb", bytes: "FE A0" },
  { name: "U+0080, pointer 0", text: "\u0080", bytes: "81 30 81 30" },
  { name: "U+00A5, a range start", text: "\u00a5", bytes: "81 30 84 36" },
  { name: "U+0450 at pointer 819, a range end", text: "\u0450", bytes: "81 30 D2 39" },
  { name: "U+0452 at pointer 820, after a gap", text: "\u0452", bytes: "81 30 D3 30" },
  { name: "U+E7C7, pointer 7457", text: "\ue7c7", bytes: "81 35 F4 37" },
  { name: "U+4DFF at pointer 19042", text: "\u4dff", bytes: "82 35 8F 32" },
  { name: "U+9FA6 at pointer 19043", text: "\u9fa6", bytes: "82 35 8F 33" },
  { name: "U+E76C at pointer 33469", text: "\ue76c", bytes: "83 36 C7 39" },
  { name: "U+E7C8 at pointer 33470", text: "\ue7c8", bytes: "83 36 C8 30" },
  { name: "U+FFE6 at pointer 39394", text: "\uffe6", bytes: "84 31 A2 34" },
  { name: "U+FFFF, pointer 39419", text: "\uffff", bytes: "84 31 A4 39" },
  { name: "U+10000, pointer 189000", text: "\u{10000}", bytes: "90 30 81 30" },
  { name: "U+1F600", text: "\u{1f600}", bytes: "94 39 FC 36" },
  { name: "U+10FFFF, pointer 1237575", text: "\u{10ffff}", bytes: "E3 32 9A 35" },
  { name: "a sentence", text: "\u4f60\u597d, GB18030 \u{20000}!", bytes: "C4 E3 BA C3 2C 20 47 42 31 38 30 33 30 20 95 32 82 36 21" },
])("$name: both directions", ({ text, bytes: expected }) => {
  const encoded = encodeGb18030Text(table, text);
  expect(hex(encoded.bytes)).toBe(expected);
  expect(encoded.unmappable).toEqual([]);
  expect(decodeGb18030Bytes(table, bytes(expected))).toEqual({ text, lossy: false });
});

// Codes that decode but that the encoder never writes.
test.for([
  { name: "0x80 as the euro sign", bytes: "80", text: "\u20ac" },
  { name: "A3A0 as the ideographic space", bytes: "A3 A0", text: "\u3000" },
  { name: "old four-byte code of U+FE10", bytes: "84 31 82 36", text: "\ufe10" },
  { name: "old four-byte code of U+9FB4", bytes: "82 35 90 37", text: "\u9fb4" },
  { name: "old four-byte code of U+1E3F, now U+E7C7", bytes: "81 35 F4 37", text: "\ue7c7" },
  { name: "U+FFFD, a valid code", bytes: "84 31 A4 37", text: "\ufffd" },
  { name: "a byte-order mark", bytes: "84 31 95 33 41", text: "\ufeffA" },
])("decodes $name", ({ bytes: input, text }) => {
  expect(decodeGb18030Bytes(table, bytes(input))).toEqual({ text, lossy: false });
});

test.for([
  { name: "0xFF", bytes: "FF 41", text: "\ufffdA" },
  { name: "a lead byte at the end", bytes: "41 81", text: "A\ufffd" },
  { name: "lead and digit at the end", bytes: "81 30", text: "\ufffd" },
  { name: "three bytes of four at the end", bytes: "81 30 81", text: "\ufffd" },
  { name: "an ASCII trail byte, read again", bytes: "81 20 41", text: "\ufffd A" },
  { name: "trail byte 0x7F, read again", bytes: "81 7F", text: "\ufffd\u007f" },
  { name: "trail byte 0xFF, consumed", bytes: "81 FF 41", text: "\ufffdA" },
  { name: "a bad third byte: digit and byte read again", bytes: "81 30 41", text: "\ufffd0A" },
  { name: "a bad fourth byte: three bytes read again", bytes: "81 30 81 41", text: "\ufffd0\u4e04" },
  { name: "pointer 39420, after the BMP", bytes: "84 31 A5 30 41", text: "\ufffdA" },
  { name: "pointer 188999, before U+10000", bytes: "8F 39 FE 39", text: "\ufffd" },
  { name: "pointer 1237576, after U+10FFFF", bytes: "E3 32 9A 36", text: "\ufffd" },
  { name: "the highest pointer", bytes: "FE 39 FE 39", text: "\ufffd" },
])("replaces $name and reports it", ({ bytes: input, text }) => {
  expect(decodeGb18030Bytes(table, bytes(input))).toEqual({ text, lossy: true });
});

test.for([
  { name: "U+E5E5", char: "\ue5e5" },
  { name: "U+FFFD", char: "\ufffd" },
  { name: "U+E78D, private use moved out in 2022", char: "\ue78d" },
  { name: "U+E796", char: "\ue796" },
  { name: "U+E81E", char: "\ue81e" },
  { name: "U+E864", char: "\ue864" },
  { name: "an unpaired high surrogate", char: "\ud83d" },
  { name: "an unpaired low surrogate", char: "\ude00" },
])("writes $name as ? and reports it", ({ char }) => {
  const { bytes: written, unmappable } = encodeGb18030Text(table, `a${char}b`);
  expect(hex(written)).toBe("61 3F 62");
  expect(unmappable).toEqual([char]);
});

test("reports each unmappable character once, in the order first met", () => {
  const { bytes: written, unmappable } = encodeGb18030Text(table, "\ue5e5\ufffd\ue5e5x\ue5e5\ud800\ufffd");
  expect(hex(written)).toBe("3F 3F 3F 78 3F 3F 3F");
  expect(unmappable).toEqual(["\ue5e5", "\ufffd", "\ud800"]);
});

test("a surrogate pair split by an unpaired surrogate is not joined", () => {
  const { bytes: written, unmappable } = encodeGb18030Text(table, "\ud83d\ud83d\ude00");
  expect(hex(written)).toBe("3F 94 39 FC 36");
  expect(unmappable).toEqual(["\ud83d"]);
});

describe("against Node's own gb18030 decoder", () => {
  const node = new TextDecoder("gb18030");

  test("every mappable BMP code point encodes to bytes that both decoders read back", () => {
    const codePoints = range(0x80, 0xffff).filter((cp) => !isSurrogate(cp) && !UNMAPPABLE.includes(cp));
    const text = String.fromCharCode(...codePoints);
    const { bytes: written, unmappable } = encodeGb18030Text(table, text);
    expect(unmappable).toEqual([]);
    expect(decodeGb18030Bytes(table, written)).toEqual({ text, lossy: false });
    expect(node.decode(written)).toBe(text);
  });

  test("code points above the BMP encode to bytes that both decoders read back", () => {
    const codePoints = [...range(0x10000, 0x10010), ...range(0x10ff00, 0x10ffff)];
    for (let cp = 0x10000; cp <= 0x10ffff; cp += 997) codePoints.push(cp);
    const text = String.fromCodePoint(...codePoints);
    const { bytes: written } = encodeGb18030Text(table, text);
    expect(written.length).toBe(codePoints.length * 4);
    expect(decodeGb18030Bytes(table, written).text).toBe(text);
    expect(node.decode(written)).toBe(text);
  });

  test("random byte strings, valid or not, decode the same and are lossy exactly when malformed", () => {
    // Bytes drawn mostly from the ones that matter: lead bytes, digits, trails, ASCII, 0x80 and 0xFF.
    const pool = [0x81, 0x84, 0x90, 0xa3, 0xe3, 0xfe, 0xff, 0x80, 0x30, 0x31, 0x39, 0x40, 0x7e, 0x7f, 0xa0, 0x41, 0x0a, 0x00];
    let seed = 12345;
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) >>> 0) % n);
    const strict = new TextDecoder("gb18030", { fatal: true });
    for (let run = 0; run < 3000; run++) {
      const input = Uint8Array.from({ length: random(10) }, () => (random(4) === 0 ? random(256) : pool[random(pool.length)]));
      let malformed = false;
      try {
        strict.decode(input);
      } catch {
        malformed = true;
      }
      expect(decodeGb18030Bytes(table, input), hex(input)).toEqual({ text: node.decode(input), lossy: malformed });
    }
  });
});

describe("long input", () => {
  test("a surrogate pair and a byte-order mark at the edges of the decoder's slices", () => {
    const pad = "a".repeat(GB18030_SLICE_UNITS - 1);
    const text = `${pad}\u{1f600}${pad}\ufeff${pad}\u4f60`;
    const { bytes: written } = encodeGb18030Text(table, text);
    const decoded = decodeGb18030Bytes(table, written);
    expect(decoded.lossy).toBe(false);
    expect(decoded.text === text).toBe(true);
  });

  test("the encoder grows its buffer for text of four-byte characters", () => {
    const text = "\u0080\u{1f600}".repeat(5000);
    const { bytes: written } = encodeGb18030Text(table, text);
    expect(written.length).toBe(5000 * 8);
    expect(decodeGb18030Bytes(table, written).text === text).toBe(true);
  });
});

test("the asynchronous forms load the table themselves", async () => {
  expect(await encodeGb18030("\u20ac")).toEqual({ bytes: bytes("A2 E3"), unmappable: [] });
  expect(await decodeGb18030(bytes("A2 E3"))).toEqual({ text: "\u20ac", lossy: false });
});

test("a failed table load rejects, and the next call loads again", async () => {
  vi.resetModules();
  let available = false;
  vi.doMock("../../../web/src/documents/generated/gb18030-index", async (importOriginal) => {
    if (!available) throw new Error("chunk unavailable");
    return importOriginal();
  });
  try {
    const fresh = await import("../../../web/src/documents/gb18030-table");
    await expect(fresh.loadGb18030Table()).rejects.toThrow(); // vitest wraps the factory's error
    available = true;
    const loaded = await fresh.loadGb18030Table();
    expect(loaded.twoByte.length).toBe(23940 * 2);
  } finally {
    vi.doUnmock("../../../web/src/documents/generated/gb18030-index");
    vi.resetModules();
  }
});
