import { crc32 as zlibCrc32 } from "node:zlib";
import { unzipSync } from "fflate";
import { describe, expect, test } from "vitest";
import {
  buildDocx,
  buildZip,
  collectDocxBlocks,
  crc32,
  documentXml,
  dosDateTime,
  HEADING_STYLES,
  markdownToDocx,
  Relationships,
  type DocxBlock,
} from "../../../web/src/docx";
import { parseMarkdown } from "../../../web/src/markdown";
import { unpack } from "./fixture";
import { all, orderProblems, parseXml } from "./xml";

const PART_ORDER = [
  "[Content_Types].xml",
  "_rels/.rels",
  "word/document.xml",
  "word/styles.xml",
  "word/numbering.xml",
  "word/_rels/document.xml.rels",
  "docProps/core.xml",
  "docProps/app.xml",
  "word/footer1.xml",
];

const RICH = [
  "# Heading & more",
  "",
  "Text with **bold**, *italic*, ~~strike~~, `code`, $m$ and [a link](https://example.com/?a=1&b=2).",
  "Second line",
  "",
  "1. one",
  "   - inner",
  "2. two",
  "",
  "5. five",
  "",
  "> quote",
  "",
  "| a | b |",
  "|:-|-:|",
  "| [c](https://example.org/) | d |",
  "",
  "```",
  "code",
  "```",
  "",
  "$$",
  "x^2",
  "$$",
  "",
  "---",
  "",
  "![img](i.png)",
  "",
].join("\n");

interface ZipRecord {
  name: string;
  flags: number;
  method: number;
  time: number;
  date: number;
  crc: number;
  size: number;
  compressed: number;
  offset: number;
  data: Uint8Array;
}

/** The archive's central directory, checked against each local header on the way. */
function readZip(bytes: Uint8Array): { records: ZipRecord[]; directoryAt: number } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = bytes.length - 22;
  expect(view.getUint32(end, true)).toBe(0x06054b50);
  const count = view.getUint16(end + 10, true);
  expect(view.getUint16(end + 8, true)).toBe(count);
  const directorySize = view.getUint32(end + 12, true);
  const directoryAt = view.getUint32(end + 16, true);
  expect(directoryAt + directorySize).toBe(end);
  const records: ZipRecord[] = [];
  let at = directoryAt;
  for (let i = 0; i < count; i++) {
    expect(view.getUint32(at, true)).toBe(0x02014b50);
    expect([view.getUint16(at + 4, true), view.getUint16(at + 6, true)]).toEqual([20, 20]);
    const nameLength = view.getUint16(at + 28, true);
    expect([view.getUint16(at + 30, true), view.getUint16(at + 32, true), view.getUint32(at + 38, true)]).toEqual([0, 0, 0]);
    const record = {
      name: new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength)),
      flags: view.getUint16(at + 8, true),
      method: view.getUint16(at + 10, true),
      time: view.getUint16(at + 12, true),
      date: view.getUint16(at + 14, true),
      crc: view.getUint32(at + 16, true),
      compressed: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      offset: view.getUint32(at + 42, true),
      data: new Uint8Array() as Uint8Array,
    };
    const local = record.offset;
    expect(view.getUint32(local, true)).toBe(0x04034b50);
    // The local header repeats the central one's fields from "version needed" to the name.
    expect(bytes.subarray(local + 4, local + 30)).toEqual(bytes.subarray(at + 6, at + 32));
    const dataAt = local + 30 + nameLength;
    record.data = bytes.subarray(dataAt, dataAt + record.size);
    records.push(record);
    at += 46 + nameLength;
  }
  return { records, directoryAt };
}

describe("the ZIP writer", () => {
  test("nine stored parts in order, UTF-8 names, sizes and CRCs right, read back by fflate", () => {
    const date = new Date(2024, 1, 29, 13, 45, 59);
    const { bytes } = markdownToDocx(RICH, { title: "T", breaks: true });
    const { records, directoryAt } = readZip(bytes);
    expect(records.map((r) => r.name)).toEqual(PART_ORDER);
    let expectedOffset = 0;
    for (const r of records) {
      expect({ name: r.name, flags: r.flags, method: r.method }).toEqual({ name: r.name, flags: 0x0800, method: 0 });
      expect(r.compressed).toBe(r.size);
      expect(r.crc).toBe(zlibCrc32(r.data));
      expect(r.offset).toBe(expectedOffset);
      expectedOffset += 30 + new TextEncoder().encode(r.name).length + r.size;
    }
    expect(directoryAt).toBe(expectedOffset);
    expect(Object.keys(unzipSync(bytes))).toEqual(PART_ORDER);

    const dated = readZip(buildDocx([], { createdAt: date })).records;
    expect(dated.every((r) => r.time === 28093 && r.date === 22621)).toBe(true);
  });

  test("a name beyond ASCII, chunked data and an empty entry", () => {
    const zip = buildZip(
      [
        { name: "目录/ä.txt", bytes: [Uint8Array.of(1, 2), Uint8Array.of(), Uint8Array.of(3)] },
        { name: "empty", bytes: new Uint8Array() },
      ],
      new Date(2030, 11, 31, 23, 59, 58),
    );
    const files = unzipSync(zip);
    expect(files["目录/ä.txt"]).toEqual(Uint8Array.of(1, 2, 3));
    expect(files.empty).toEqual(new Uint8Array());
    expect(readZip(zip).records.map((r) => r.crc)).toEqual([zlibCrc32(Uint8Array.of(1, 2, 3)), 0]);
  });

  test.for([
    { name: "empty", bytes: "", crc: 0 },
    { name: "check value", bytes: "123456789", crc: 0xcbf43926 },
    { name: "all byte values", bytes: Array.from({ length: 256 }, (_, i) => String.fromCharCode(i)).join(""), crc: -1 },
  ])("crc32 of $name", ({ bytes, crc }) => {
    const data = Uint8Array.from(bytes, (c) => c.charCodeAt(0));
    expect(crc32(data)).toBe(crc === -1 ? zlibCrc32(data) : crc);
  });

  test.for([
    { when: new Date(2024, 1, 29, 13, 45, 59), expected: { time: 28093, date: 22621 } },
    { when: new Date(1980, 0, 1, 0, 0, 1), expected: { time: 0, date: 33 } },
    { when: new Date(1979, 11, 31, 23, 59, 59), expected: { time: 0, date: 33 } },
    { when: new Date(2107, 11, 31, 23, 59, 59), expected: { time: 49021, date: 65439 } },
    { when: new Date(2200, 0, 1), expected: { time: 49021, date: 65439 } },
  ])("dosDateTime($when)", ({ when, expected }) => {
    expect(dosDateTime(when)).toEqual(expected);
  });
});

describe("the package", () => {
  test("every part is well-formed XML with its declaration and its elements in schema order", () => {
    const parts = unpack(markdownToDocx(RICH, { title: "T & <u>", breaks: true }).bytes);
    for (const [name, xml] of Object.entries(parts)) {
      expect(xml.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'), name).toBe(true);
      expect(orderProblems(parseXml(xml)), name).toEqual([]);
    }
  });

  test("the order check catches what LibreOffice and pandoc let pass", () => {
    const wrongTable = '<w:tbl><w:tblPr><w:tblW/><w:tblLayout/><w:tblBorders/></w:tblPr></w:tbl>';
    const wrongRun = "<w:rPr><w:color/><w:i/></w:rPr>";
    expect(orderProblems(parseXml(wrongTable))).toEqual(["<w:tblBorders> comes after <w:tblLayout> in <w:tblPr>"]);
    expect(orderProblems(parseXml(wrongRun))).toEqual(["<w:i> comes after <w:color> in <w:rPr>"]);
  });

  test("content types, relationships and properties", () => {
    const parts = unpack(buildDocx([], { title: "R&D <2024>", createdAt: new Date(Date.UTC(2024, 1, 29, 5, 6, 7, 890)) }));
    const types = parseXml(parts["[Content_Types].xml"]);
    expect(all(types, "Override").map((o) => o.attrs.PartName)).toEqual([
      "/word/document.xml",
      "/word/styles.xml",
      "/word/numbering.xml",
      "/word/footer1.xml",
      "/docProps/core.xml",
      "/docProps/app.xml",
    ]);
    const rels = all(parseXml(parts["word/_rels/document.xml.rels"]), "Relationship");
    expect(rels.map((r) => [r.attrs.Id, r.attrs.Target])).toEqual([
      ["rId1", "styles.xml"],
      ["rId2", "numbering.xml"],
      ["rId3", "footer1.xml"],
    ]);
    expect(all(parseXml(parts["_rels/.rels"]), "Relationship").map((r) => r.attrs.Target)).toEqual([
      "word/document.xml",
      "docProps/core.xml",
      "docProps/app.xml",
    ]);
    expect(parts["docProps/core.xml"]).toContain("<dc:title>R&amp;D &lt;2024&gt;</dc:title>");
    expect(all(parseXml(parts["docProps/core.xml"]), "dcterms:created")[0].text).toBe("2024-02-29T05:06:07Z");
    expect(unpack(buildDocx([]))["docProps/core.xml"]).toContain("<dc:title>未命名文档</dc:title>");
    const footer = parseXml(parts["word/footer1.xml"]);
    expect(all(footer, "w:t").map((t) => t.text).join("")).toBe("第 1 页 / 共 1 页");
    expect(all(footer, "w:fldSimple").map((f) => f.attrs["w:instr"])).toEqual([" PAGE ", " NUMPAGES "]);
  });

  test("hyperlink targets are escaped in the relationships; without page numbers there is no footer", () => {
    const { blocks } = collectDocxBlocks(parseMarkdown("[a](https://e.com/?x=1&y=2)\n"), true);
    const parts = unpack(buildDocx(blocks, { pageNumbers: false }));
    expect(Object.keys(parts)).toEqual(PART_ORDER.slice(0, 8));
    const rels = all(parseXml(parts["word/_rels/document.xml.rels"]), "Relationship");
    expect(rels.map((r) => [r.attrs.Id, r.attrs.Target, r.attrs.TargetMode ?? null])).toEqual([
      ["rId1", "styles.xml", null],
      ["rId2", "numbering.xml", null],
      ["rIdL100", "https://e.com/?x=1&y=2", "External"],
    ]);
    expect(parts["word/document.xml"]).not.toContain("footerReference");
    expect(parts["[Content_Types].xml"]).not.toContain("footer");
  });

  test("styles: headings from the table, fonts from the options", () => {
    const styles = parseXml(unpack(buildDocx([], { latinFont: "Arial", cjkFont: "微软雅黑" }))["word/styles.xml"]);
    const byId = new Map(all(styles, "w:style").map((s) => [s.attrs["w:styleId"], s]));
    expect([...byId.keys()]).toEqual(["Normal", "Heading1", "Heading2", "Heading3", "Heading4", "Heading5", "Heading6", "Code", "Quote", "TableText"]);
    HEADING_STYLES.forEach(({ size, before, after }, i) => {
      const s = byId.get(`Heading${i + 1}`)!;
      expect(all(s, "w:sz")[0].attrs["w:val"]).toBe(String(size));
      expect(all(s, "w:spacing")[0].attrs).toEqual({ "w:before": String(before), "w:after": String(after) });
      expect(all(s, "w:outlineLvl")[0].attrs["w:val"]).toBe(String(i));
      expect(all(s, "w:name")[0].attrs["w:val"]).toBe(`heading ${i + 1}`);
    });
    expect(all(byId.get("Code")!, "w:name")[0].attrs["w:val"]).toBe("Code Block");
    expect(all(styles, "w:docDefaults")[0].children[0].children[0].children[0].attrs).toMatchObject({
      "w:ascii": "Arial",
      "w:eastAsia": "微软雅黑",
    });
  });

  test("a large body is written as byte chunks, never as one string", () => {
    const blocks: DocxBlock[] = Array.from({ length: 20000 }, (_, i) => ({
      kind: "paragraph",
      runs: [{ text: `line ${i} 中文`, style: { link: null } }],
      list: null,
      quote: false,
    }));
    const chunks = documentXml(blocks, new Relationships(), true);
    expect(chunks.length).toBeGreaterThan(3);
    const total = chunks.reduce((n, c) => n + c.length, 0);
    const joined = new Uint8Array(total);
    let at = 0;
    for (const c of chunks) joined.set(c, (at += c.length) - c.length);
    expect(all(parseXml(new TextDecoder("utf-8", { fatal: true }).decode(joined)), "w:p")).toHaveLength(20000);
  });
});
