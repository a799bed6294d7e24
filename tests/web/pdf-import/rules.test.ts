import { describe, expect, test } from "vitest";
import {
  escapeMarkdownLine,
  groupPdfLines,
  headingLevel,
  joinParagraphLines,
  needsSpace,
  pdfBlocksToMarkdown,
  pdfBodySize,
  pdfLinesToBlocks,
  pdfMedianGap,
  pdfTextItems,
  stripRunningHeaders,
  type PdfLine,
  type PdfRawItem,
} from "../../../web/src/pdf-import";

/** A pdf.js text item of `str` at (x, y), `size` points high, `width` wide. */
const item = (str: string, x: number, y: number, size = 10, width = str.length * size * 0.5): PdfRawItem => ({
  str,
  transform: [size, 0, 0, size, x, y],
  width,
  height: size,
});

/** A line as `groupPdfLines` gives it. */
const line = (text: string, y: number, height = 10, x1 = 500): PdfLine => ({ text, x0: 72, x1, y, height });

describe("text items and lines", () => {
  test("items: blanks skipped, no-break spaces as blanks, missing numbers defaulted", () => {
    expect(
      pdfTextItems([
        { str: " \u00a0 " },
        { str: "a\u00a0b", transform: [0, 0, 3, 4, 7, 8], width: 5, height: 0 },
        { str: "c", transform: ["x", 0, 0, 0, Infinity, null], width: NaN },
        { str: 5 as unknown as string },
        {},
      ]),
    ).toEqual([
      { text: "a b", x: 7, y: 8, width: 5, height: 5 },
      { text: "c", x: 0, y: 0, width: 0, height: 10 },
    ]);
  });

  test("lines: sorted top down, items of one baseline joined with word gaps", () => {
    const lines = groupPdfLines([
      item("world", 110, 700.3),
      item("Hello", 72, 700),
      item("low", 72, 680),
      item("sub", 200, 699.2, 6),
      item("中文", 72, 660, 10, 20),
      item("字", 96, 660, 10, 10),
      item("x", 300, 660),
      item(" \u00a0", 400, 660),
    ]);
    expect(lines.map((l) => l.text)).toEqual(["Hello world sub", "low", "中文字x"]);
    expect(lines[0]).toMatchObject({ x0: 72, x1: 209, y: 700, height: 10 });
  });

  test("lines: a word gap after punctuation or beside non-ASCII letters is a blank; touching pieces join", () => {
    const pieces = [item("test:", 0, 0, 10, 25), item("of", 30, 0, 10, 10), item("café", 45, 0, 10, 20), item("au", 70, 0, 10, 10)];
    expect(groupPdfLines([...pieces, item("lait", 80.5, 0, 10, 20)]).map((l) => l.text)).toEqual(["test: of café aulait"]);
  });

  test.for([
    { left: "a", right: "b", expected: true },
    { left: "9", right: "Z", expected: true },
    { left: "a:", right: "(", expected: true },
    { left: "é", right: "a", expected: true },
    { left: "中", right: "a", expected: false },
    { left: "a", right: "，", expected: false },
    { left: "", right: "a", expected: false },
    { left: "a ", right: "b", expected: false },
  ])("needsSpace($left, $right) is $expected", ({ left, right, expected }) => {
    expect(needsSpace(left, right)).toBe(expected);
  });
});

describe("running headers", () => {
  const page = (n: number, body: string[], footer = `Page ${n}`) => [line("Report", 800), ...body.map((t, i) => line(t, 700 - i * 14)), line(footer, 40)];

  test("a footer on all of three pages goes, digits aside; two pages keep it", () => {
    const three = [page(1, ["a", "b"]), page(2, ["c", "d"]), page(3, ["e", "f"], "Page ３")];
    expect(stripRunningHeaders(three).map((p) => p.map((l) => l.text))).toEqual([["a", "b"], ["c", "d"], ["e", "f"]]);
    const two = [page(1, ["a"]), page(2, ["b"])];
    expect(stripRunningHeaders(two)).toEqual(two);
  });

  test("below 60 % of the pages a repeated line stays", () => {
    const pages = [page(1, ["a", "b", "c"]), page(2, ["d", "e", "f"]), [line("x", 700), line("y", 680), line("z", 660)], [line("w", 700)], [line("v", 700)]];
    const kept = stripRunningHeaders(pages).map((p) => p.map((l) => l.text));
    expect(kept[0]).toContain("Report");
  });

  test("a short page counts once, so its own lines are not taken for running headers", () => {
    const pages = [[line("Intro", 700), line("Thanks", 680)], [line("body one", 700), line("body two", 680), line("body three", 660)], [line("more", 700)]];
    expect(stripRunningHeaders(pages)).toEqual(pages);
  });
});

describe("blocks", () => {
  test.for([
    { ratio: 1.8, level: 1 },
    { ratio: 1.75, level: 1 },
    { ratio: 1.5, level: 2 },
    { ratio: 1.4, level: 3 },
    { ratio: 1.28, level: 3 },
    { ratio: 1.2, level: 4 },
  ])("headingLevel($ratio) is $level", ({ ratio, level }) => {
    expect(headingLevel(ratio)).toBe(level);
  });

  test("sizes and gaps", () => {
    expect(pdfBodySize([])).toBe(10);
    expect(pdfBodySize([line("a", 0, 10), line("b", 0, 14), line("c", 0, 10), line("d", 0, 20)])).toBe(14);
    expect(pdfMedianGap([line("a", 700), line("b", 686), line("c", 672), line("d", 500), line("e", 520)], 10)).toBe(14);
    expect(pdfMedianGap([line("a", 700)], 10)).toBe(15);
  });

  test("larger short lines are headings; a large line ending in a full stop is text", () => {
    const lines = [
      line("Title", 800, 18),
      line("Section", 770, 14),
      line("Minor", 750, 12),
      line("A large sentence that ends.", 730, 18),
      line("x".repeat(61), 700, 18),
      line("body text that fills the line", 680),
    ];
    expect(pdfLinesToBlocks(lines, 10)).toEqual([
      { kind: "heading", level: 1, text: "Title" },
      { kind: "heading", level: 3, text: "Section" },
      { kind: "heading", level: 4, text: "Minor" },
      { kind: "paragraph", text: `A large sentence that ends. ${"x".repeat(61)} body text that fills the line` },
    ]);
  });

  test("a short line or a wide gap ends a paragraph", () => {
    const blocks = pdfLinesToBlocks(
      [line("one", 700), line("two ends short", 686, 10, 300), line("three", 672), line("four", 658), line("five", 600)],
      10,
    );
    expect(blocks.map((b) => b.text)).toEqual(["one two ends short", "three four", "five"]);
  });

  test.for([
    { name: "hyphenation", lines: ["infor-", "mation"], expected: "information" },
    { name: "Chinese lines", lines: ["中文的", "段落"], expected: "中文的段落" },
    { name: "Chinese then English", lines: ["中文", "English"], expected: "中文English" },
    { name: "English lines", lines: ["two", "lines"], expected: "two lines" },
    { name: "a soft hyphen stays", lines: ["co\u00ad", "operate"], expected: "co\u00adoperate" },
    { name: "a leading dash goes", lines: ["well", "-known"], expected: "wellknown" },
  ])("joining: $name", ({ lines, expected }) => {
    expect(joinParagraphLines(lines)).toBe(expected);
  });
});

describe("Markdown", () => {
  test.for([
    { input: "1. not a list", expected: "1\\. not a list" },
    { input: "12) nor this", expected: "12\\) nor this" },
    { input: "1.5 stays", expected: "1.5 stays" },
    { input: "# not a heading", expected: "\\# not a heading" },
    { input: "> - + |", expected: "\\> - + |" },
    { input: "-x", expected: "\\-x" },
    { input: "a *b* [c] `d` \\e", expected: "a \\*b\\* \\[c\\] \\`d\\` \\\\e" },
    { input: "snake_case! <tag>", expected: "snake_case! <tag>" },
  ])("escapeMarkdownLine($input)", ({ input, expected }) => {
    expect(escapeMarkdownLine(input)).toBe(expected);
  });

  test("headings by level, pieces one empty line apart, one LF at the end", () => {
    expect(
      pdfBlocksToMarkdown([
        { kind: "heading", level: 1, text: "T" },
        { kind: "paragraph", text: "" },
        { kind: "heading", level: 9, text: "#x" },
        { kind: "paragraph", text: "p" },
      ]),
    ).toBe("# T\n\n###### \\#x\n\np\n");
    expect(pdfBlocksToMarkdown([])).toBe("");
  });
});
