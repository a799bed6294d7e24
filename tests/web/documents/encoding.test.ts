import "./generated";
import { describe, expect, test } from "vitest";
import {
  ENCODINGS,
  decodeAs,
  decodeFile,
  detectEncoding,
  encodeText,
  encodeUtf16,
  encodingLabel,
  isEncodingId,
  type EncodingId,
} from "../../../web/src/documents/encoding";
import { EOLS, applyEol, detectEol, eolLabel, normalizeEol, type Eol } from "../../../web/src/documents/encoding-eol";
import { readFileText } from "../../../web/src/documents/file-text";

/** "EF BB BF" -> bytes */
function bytes(hex: string): Uint8Array {
  return Uint8Array.from(hex.split(/\s+/).filter(Boolean), (h) => parseInt(h, 16));
}

function hex(data: Uint8Array): string {
  return Array.from(data, (b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
}

/** What opening a file gives the document: text with LF, its encoding and line ending. */
async function open(file: Uint8Array, encoding?: EncodingId) {
  const decoded = encoding ? await decodeAs(file, encoding) : await decodeFile(file);
  return { ...decoded, text: normalizeEol(decoded.text) };
}

/** What saving the document writes. */
async function save(doc: { text: string; encoding: EncodingId; eol: Eol }): Promise<Uint8Array> {
  return (await encodeText(applyEol(doc.text, doc.eol), doc.encoding)).bytes;
}

test("encodings and line endings in menu order, with their labels", () => {
  expect(ENCODINGS.map((id) => [id, encodingLabel(id)])).toEqual([
    ["utf-8", "UTF-8"],
    ["utf-8-bom", "UTF-8 BOM"],
    ["utf-16le", "UTF-16 LE"],
    ["utf-16be", "UTF-16 BE"],
    ["gb18030", "GB18030"],
  ]);
  expect(EOLS.map((eol) => [eol, eolLabel(eol)])).toEqual([
    ["lf", "LF"],
    ["crlf", "CRLF"],
  ]);
  expect(ENCODINGS.every(isEncodingId)).toBe(true);
  expect([undefined, null, 7, "UTF-8", "utf8", "gbk", "toString"].some(isEncodingId)).toBe(false);
});

test.for([
  { name: "an empty file", bytes: "", expected: "utf-8" },
  { name: "ASCII", bytes: "61 62 0A", expected: "utf-8" },
  { name: "UTF-8 Chinese", bytes: "E4 BD A0 E5 A5 BD", expected: "utf-8" },
  { name: "a UTF-8 byte-order mark", bytes: "EF BB BF 41", expected: "utf-8-bom" },
  { name: "a UTF-8 byte-order mark alone", bytes: "EF BB BF", expected: "utf-8-bom" },
  { name: "a UTF-16 LE byte-order mark", bytes: "FF FE 41 00", expected: "utf-16le" },
  { name: "a UTF-16 LE byte-order mark alone", bytes: "FF FE", expected: "utf-16le" },
  { name: "a UTF-16 BE byte-order mark", bytes: "FE FF 00 41", expected: "utf-16be" },
  { name: "two bytes of a UTF-8 byte-order mark", bytes: "EF BB", expected: "gb18030" },
  { name: "GB18030 Chinese", bytes: "C4 E3 BA C3", expected: "gb18030" },
  { name: "UTF-8 cut off in a character", bytes: "E4 BD A0 E5 A5", expected: "gb18030" },
  { name: "an overlong UTF-8 form", bytes: "C0 80", expected: "gb18030" },
  { name: "a surrogate in UTF-8 form", bytes: "ED A0 80", expected: "gb18030" },
  { name: "UTF-16 LE without a byte-order mark, which is valid UTF-8", bytes: "41 00 42 00", expected: "utf-8" },
])("detects $name as $expected", ({ bytes: input, expected }) => {
  expect(detectEncoding(bytes(input))).toBe(expected);
});

describe("decodeFile", () => {
  test.for([
    { name: "an empty file", bytes: "", text: "", encoding: "utf-8", eol: "lf", lossy: false },
    { name: "UTF-8 with BOM and CRLF", bytes: "EF BB BF 41 0D 0A 42", text: "A\r\nB", encoding: "utf-8-bom", eol: "crlf", lossy: false },
    { name: "a second byte-order mark, which is text", bytes: "EF BB BF EF BB BF 41", text: "\ufeffA", encoding: "utf-8-bom", eol: "lf", lossy: false },
    { name: "UTF-16 LE", bytes: "FF FE 41 00", text: "A", encoding: "utf-16le", eol: "lf", lossy: false },
    { name: "UTF-16 BE", bytes: "FE FF 00 41 D8 3D DE 00", text: "A\u{1f600}", encoding: "utf-16be", eol: "lf", lossy: false },
    { name: "GB18030", bytes: "C4 E3 0D 0A BA C3", text: "\u4f60\r\n\u597d", encoding: "gb18030", eol: "crlf", lossy: false },
    { name: "a U+FFFD in valid UTF-8", bytes: "EF BF BD", text: "\ufffd", encoding: "utf-8", eol: "lf", lossy: false },
    { name: "a U+FFFD in valid GB18030", bytes: "84 31 A4 37 C4 E3", text: "\ufffd\u4f60", encoding: "gb18030", eol: "lf", lossy: false },
    { name: "bad UTF-8 after a BOM", bytes: "EF BB BF 41 FF", text: "A\ufffd", encoding: "utf-8-bom", eol: "lf", lossy: true },
    { name: "an odd trailing byte in UTF-16", bytes: "FF FE 41 00 42", text: "A\ufffd", encoding: "utf-16le", eol: "lf", lossy: true },
    { name: "an unpaired surrogate in UTF-16", bytes: "FE FF D8 00 00 41", text: "\ufffdA", encoding: "utf-16be", eol: "lf", lossy: true },
    { name: "broken GB18030", bytes: "C4 E3 FF", text: "\u4f60\ufffd", encoding: "gb18030", eol: "lf", lossy: true },
  ])("$name", async ({ bytes: input, text, encoding, eol, lossy }) => {
    expect(await decodeFile(bytes(input))).toEqual({ text, encoding, eol, lossy });
  });
});

describe("decodeAs drops only the chosen encoding's own byte-order mark", () => {
  test.for([
    { name: "UTF-8 BOM on a file without one", bytes: "61 62 63 64", as: "utf-8-bom", text: "abcd", lossy: false },
    { name: "UTF-8 on a file with a BOM", bytes: "EF BB BF 41", as: "utf-8", text: "A", lossy: false },
    { name: "UTF-16 LE without a BOM", bytes: "41 00 42 00", as: "utf-16le", text: "AB", lossy: false },
    { name: "UTF-16 LE on a big-endian BOM", bytes: "FE FF 00 41", as: "utf-16le", text: "\ufffe\u4100", lossy: false },
    { name: "UTF-16 BE on a little-endian BOM", bytes: "FF FE 41 00", as: "utf-16be", text: "\ufffe\u4100", lossy: false },
    { name: "GB18030 on UTF-8 with a BOM", bytes: "EF BB BF 41", as: "gb18030", text: "\u9518\u7dfc", lossy: false },
    { name: "UTF-8 on GB18030", bytes: "C4 E3 41", as: "utf-8", text: "\ufffd\ufffdA", lossy: true },
    { name: "UTF-16 LE on an odd number of bytes", bytes: "41", as: "utf-16le", text: "\ufffd", lossy: true },
  ] as const)("$name", async ({ bytes: input, as, text, lossy }) => {
    expect(await decodeAs(bytes(input), as)).toMatchObject({ text, encoding: as, lossy });
  });
});

describe("encodeText", () => {
  test.for([
    { name: "UTF-8", encoding: "utf-8", text: "A\u00e9\u{1f600}", bytes: "41 C3 A9 F0 9F 98 80" },
    { name: "UTF-8, unpaired surrogate", encoding: "utf-8", text: "\ud800A", bytes: "EF BF BD 41" },
    { name: "UTF-8 BOM", encoding: "utf-8-bom", text: "A", bytes: "EF BB BF 41" },
    { name: "UTF-8 BOM, empty", encoding: "utf-8-bom", text: "", bytes: "EF BB BF" },
    { name: "UTF-16 LE", encoding: "utf-16le", text: "A\u{1f600}", bytes: "FF FE 41 00 3D D8 00 DE" },
    { name: "UTF-16 BE", encoding: "utf-16be", text: "A\u{1f600}", bytes: "FE FF 00 41 D8 3D DE 00" },
    { name: "UTF-16 LE keeps an unpaired surrogate", encoding: "utf-16le", text: "\udc00", bytes: "FF FE 00 DC" },
    { name: "UTF-16 BE, empty", encoding: "utf-16be", text: "", bytes: "FE FF" },
    { name: "GB18030", encoding: "gb18030", text: "\u4f60\u597d\u3000\u20ac", bytes: "C4 E3 BA C3 A1 A1 A2 E3" },
  ] as const)("$name", async ({ encoding, text, bytes: expected }) => {
    const encoded = await encodeText(text, encoding);
    expect(hex(encoded.bytes)).toBe(expected);
    expect(encoded.unmappable).toEqual([]);
  });

  test("reports what GB18030 cannot write, and nothing for the UTF encodings", async () => {
    const text = "a\ue5e5\ufffd\ue5e5";
    expect(await encodeText(text, "gb18030")).toEqual({ bytes: bytes("61 3F 3F 3F"), unmappable: ["\ue5e5", "\ufffd"] });
    for (const encoding of ["utf-8", "utf-8-bom", "utf-16le", "utf-16be"] as const) {
      expect((await encodeText(text, encoding)).unmappable).toEqual([]);
    }
  });

  test("encodeUtf16 writes little-endian unless told otherwise", () => {
    expect(hex(encodeUtf16("\u00e9"))).toBe("FF FE E9 00");
    expect(hex(encodeUtf16("\u00e9", false))).toBe("FE FF 00 E9");
  });
});

describe("line endings", () => {
  test.for([
    { name: "no text", text: "", eol: "lf" },
    { name: "one line", text: "a", eol: "lf" },
    { name: "more CRLF than LF", text: "a\r\nb\r\nc\nd", eol: "crlf" },
    { name: "a tie", text: "a\r\nb\nc", eol: "lf" },
    { name: "more LF than CRLF", text: "a\nb\nc\r\n", eol: "lf" },
    { name: "CRLF at the very start", text: "\r\n", eol: "crlf" },
    { name: "lone CRs, not counted", text: "a\rb\rc\r\nd", eol: "crlf" },
    { name: "only lone CRs", text: "a\rb\rc", eol: "lf" },
    { name: "CR CR LF counts as one CRLF", text: "a\r\r\nb", eol: "crlf" },
  ] as const)("detectEol: $name is $eol", ({ text, eol }) => {
    expect(detectEol(text)).toBe(eol);
  });

  test.for([
    { text: "a\r\nb", normal: "a\nb" },
    { text: "a\rb", normal: "a\nb" },
    { text: "a\r\r\nb", normal: "a\n\nb" },
    { text: "\n\r", normal: "\n\n" },
    { text: "\r\n\r\n", normal: "\n\n" },
    { text: "a\n", normal: "a\n" },
  ])("normalizeEol($text)", ({ text, normal }) => {
    expect(normalizeEol(text)).toBe(normal);
  });

  test("applyEol writes CR LF for every LF, or leaves the text alone", () => {
    expect(applyEol("a\nb\n\n", "crlf")).toBe("a\r\nb\r\n\r\n");
    expect(applyEol("a\nb\n", "lf")).toBe("a\nb\n");
  });
});

// A file opened and saved unchanged comes back byte for byte.
describe("round trips", () => {
  const texts = [
    { name: "empty", text: "" },
    { name: "Chinese over lines", text: "\u4f60\u597d\n\u4e16\u754c\n" },
    { name: "outside the BMP", text: "\u{1f600} \u{20000}\n\u{10ffff}" },
    { name: "leading U+FEFF and a CR-free last line", text: "\ufeff\u00e9\nend" },
  ];
  // Bytes that begin with U+FEFF in UTF-8 are a UTF-8 BOM file, so that one text cannot stay "utf-8".
  const rows = ENCODINGS.flatMap((encoding) =>
    EOLS.flatMap((eol) => texts.map(({ name, text }) => ({ encoding, eol, name, text }))),
  ).filter(({ encoding, text }) => !(encoding === "utf-8" && text.startsWith("\ufeff")));

  test.for(rows)("$encoding, $eol, $name", async ({ encoding, eol, text }) => {
    const file = await save({ text, encoding, eol });
    const doc = await open(file, encoding);
    expect(doc.text).toBe(text);
    expect(doc.lossy).toBe(false);
    if (text.includes("\n")) expect(doc.eol).toBe(eol);
    expect(hex(await save(doc))).toBe(hex(file));
  });

  // Detection finds the encoding again whenever it can tell: always with a BOM, and for
  // GB18030 when the bytes are not also UTF-8.
  const detectable = rows.filter(({ encoding, text }) => encoding !== "gb18030" || /[^\x00-\x7f]/.test(text));
  test.for(detectable)("detected again: $encoding, $eol, $name", async ({ encoding, eol, text }) => {
    const file = await save({ text, encoding, eol });
    const doc = await open(file);
    expect(doc.encoding).toBe(encoding);
    expect(hex(await save(doc))).toBe(hex(file));
  });

  test.for([
    { name: "UTF-8 BOM, CRLF", file: "EF BB BF 41 0D 0A 42", saved: "EF BB BF 41 0D 0A 42" },
    { name: "UTF-16 LE", file: "FF FE 41 00", saved: "FF FE 41 00" },
    { name: "GB18030, CRLF", file: "C4 E3 0D 0A BA C3 0D 0A", saved: "C4 E3 0D 0A BA C3 0D 0A" },
    { name: "mixed, mostly CRLF", file: "61 0D 0A 62 0D 0A 63 0A 64", saved: "61 0D 0A 62 0D 0A 63 0D 0A 64" },
    { name: "mixed, mostly LF", file: "61 0D 0A 62 0A 63 0A", saved: "61 0A 62 0A 63 0A" },
    { name: "lone CRs become LF", file: "61 0D 62 0D", saved: "61 0A 62 0A" },
    { name: "UTF-16 BE with CRLF", file: "FE FF 00 61 00 0D 00 0A 00 62", saved: "FE FF 00 61 00 0D 00 0A 00 62" },
  ])("open and save: $name", async ({ file, saved }) => {
    expect(hex(await save(await open(bytes(file))))).toBe(saved);
  });

  test("reopening as UTF-8 BOM keeps the text and writes the mark on the next save", async () => {
    const doc = await open(bytes("61 62 63 64"), "utf-8-bom");
    expect(doc.text).toBe("abcd");
    expect(hex(await save(doc))).toBe("EF BB BF 61 62 63 64");
  });
});

// Whether a save of the unchanged text would write the file's bytes again. GB18030 reads some
// valid codes to characters that it writes with other codes; only the standard form comes back.
describe("readFileText", () => {
  test.for([
    { name: "UTF-8", bytes: "E4 BD A0 0A", text: "\u4f60\n", encoding: "utf-8", lossy: false },
    { name: "canonical GB18030", bytes: "D6 D0 CE C4 0A", text: "\u4e2d\u6587\n", encoding: "gb18030", lossy: false },
    { name: "GB18030 0x80 (written A2 E3)", bytes: "61 80", text: "a\u20ac", encoding: "gb18030", lossy: "changed" },
    { name: "GB18030 A3 A0 (written A1 A1)", bytes: "A3 A0 C4 E3", text: "\u3000\u4f60", encoding: "gb18030", lossy: "changed" },
    { name: "the four-byte code of U+FE10", bytes: "84 31 82 36", text: "\ufe10", encoding: "gb18030", lossy: "changed" },
    { name: "the four-byte code of U+9FB4", bytes: "82 35 90 37", text: "\u9fb4", encoding: "gb18030", lossy: "changed" },
    { name: "the code of U+FFFD (written ?)", bytes: "84 31 A4 37", text: "\ufffd", encoding: "gb18030", lossy: "changed" },
    { name: "UTF-8 with one stray byte", bytes: "63 61 66 C3 A9 20 80 0A", text: null, encoding: "gb18030", lossy: "changed" },
    { name: "broken GB18030", bytes: "C4 E3 FF 80", text: "\u4f60\ufffd\u20ac", encoding: "gb18030", lossy: "malformed" },
    { name: "broken UTF-8 after a BOM", bytes: "EF BB BF 41 FF", text: "A\ufffd", encoding: "utf-8-bom", lossy: "malformed" },
  ] as const)("$name", async ({ bytes: input, text, encoding, lossy }) => {
    const read = await readFileText(bytes(input));
    expect(read).toMatchObject({ encoding, lossy, ...(text === null ? {} : { text }) });
    // The cross-check: a save of the unchanged text writes the file again exactly when not lossy.
    expect(hex(await save(read)) === input).toBe(lossy === false);
  });

  test("line ends that a save normalises are no change of bytes", async () => {
    const read = await readFileText(bytes("D6 D0 0D CE C4 0D 0A 61 0A"));
    expect(read).toMatchObject({ text: "\u4e2d\n\u6587\na\n", encoding: "gb18030", eol: "lf", lossy: false });
  });

  test.for([
    { name: "GB18030 on 0x80", bytes: "80", as: "gb18030", lossy: "changed" },
    { name: "GB18030 on canonical bytes", bytes: "C4 E3", as: "gb18030", lossy: false },
    { name: "a BOM encoding on a file without a mark", bytes: "61 62", as: "utf-8-bom", lossy: false },
    { name: "UTF-16 LE without a mark", bytes: "41 00", as: "utf-16le", lossy: false },
    { name: "UTF-8 on GB18030", bytes: "C4 E3", as: "utf-8", lossy: "malformed" },
  ] as const)("reopened: $name", async ({ bytes: input, as, lossy }) => {
    expect(await readFileText(bytes(input), as)).toMatchObject({ encoding: as, lossy });
  });
});
