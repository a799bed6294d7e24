// The import over real pdf.js (in Node, on its own thread) and PDFs written for the cases.
import { fileURLToPath } from "node:url";
import { afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { setToastHook } from "../../../web/src/app/hooks";
import { importedName, importPdfBytes, pdfToMarkdown, setPdfReaderPaths } from "../../../web/src/pdf-import";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import { CJK_FONT, makePdf, textLines } from "../../fixtures/pdf-writer.mjs";
import { makeHost, type TestHost } from "../files/fixture";

const PDFJS = fileURLToPath(new URL("../../../node_modules/pdfjs-dist/", import.meta.url));

beforeAll(() => setPdfReaderPaths({ data: PDFJS, worker: null }));

const WORDS = ["Alpha", "Beta", "Gamma"];
const footers = (pages: number) =>
  makePdf(
    Array.from({ length: pages }, (_, i) => ({
      items: [...textLines([`${WORDS[i]} is the text of this page.`]), { text: `Page ${i + 1}`, x: 280, y: 40 }],
    })),
  );

describe("pdfToMarkdown", () => {
  test("footers on three pages go, on two they stay; progress per page", async () => {
    const progress: number[][] = [];
    const three = await pdfToMarkdown(footers(3), { onProgress: (n, of) => progress.push([n, of]) });
    expect(three).toEqual({
      markdown: "Alpha is the text of this page.\n\nBeta is the text of this page.\n\nGamma is the text of this page.\n",
      pages: 3,
      pagesWithText: 3,
      chars: 74,
    });
    expect(progress).toEqual([[1, 3], [2, 3], [3, 3]]);
    expect((await pdfToMarkdown(footers(2))).markdown).toContain("Page 2");
  });

  test("headings by size, joined and escaped lines, Chinese through its character map", async () => {
    // The first body line is the page's longest: it reaches the right edge, so the next one continues it.
    const long = "A long line of body text that reaches the right edge of the page, infor-";
    const pdf = makePdf([
      {
        items: [
          { text: "Big Title", x: 72, y: 800, size: 18 },
          { text: "Section", x: 72, y: 770, size: 14 },
          { text: "Minor", x: 72, y: 745, size: 12 },
          { text: "A large sentence.", x: 72, y: 720, size: 18 },
          ...textLines([long, "mation joined"], { top: 690 }),
          ...textLines(["1. starts like a list", "# starts like a heading"], { top: 620, leading: 30 }),
        ],
      },
      { items: textLines(["中文的第一行文字内容", "第二行", "OK"], { font: CJK_FONT }) },
    ]);
    const { markdown } = await pdfToMarkdown(pdf);
    expect(markdown.split("\n\n")).toEqual([
      "# Big Title",
      "### Section",
      "#### Minor",
      "A large sentence.",
      `${long.slice(0, -1)}mation joined`,
      "1\\. starts like a list",
      "\\# starts like a heading",
      "中文的第一行文字内容第二行",
      "OK\n",
    ]);
  });

  test("a PDF of images has no text", async () => {
    expect(await pdfToMarkdown(makePdf([{ image: true }, { image: true }]))).toEqual({ markdown: "", pages: 2, pagesWithText: 0, chars: 0 });
  });

  test("a damaged PDF fails with the reader's message", async () => {
    await expect(pdfToMarkdown(footers(1).subarray(0, 40))).rejects.toMatchObject({
      name: "InvalidPDFException",
      message: "Invalid PDF structure.",
    });
  });
});

describe("importPdfBytes", () => {
  let host: TestHost;
  let toasts: unknown[][];

  beforeEach(() => {
    setUiLanguage("en");
    host = makeHost();
    toasts = [];
    setToastHook((key, params) => toasts.push(params ? [key, params] : [key]));
  });
  afterEach(() => setToastHook(null));

  const file = (name: string) => ({ path: `/d/${name}`, name });
  const docs = () => host.state.docs.map((d) => ({ name: d.name, path: d.path, mode: d.mode, text: d.text, dirty: d.text !== d.savedText }));

  test.for([
    { name: "report.pdf", expected: "report.md" },
    { name: "SCAN.PDF", expected: "SCAN.md" },
    { name: ".pdf", expected: ".pdf.md" },
    { name: "notes.txt", expected: "notes.txt.md" },
  ])("$name becomes $expected", ({ name, expected }) => {
    expect(importedName(name)).toBe(expected);
  });

  test("a PDF with text opens as a new, unsaved Markdown tab", async () => {
    await importPdfBytes(host, file("r.pdf"), footers(3));
    expect(docs()).toMatchObject([{ name: "r.md", path: null, mode: "markdown", dirty: true }]);
    expect(toasts).toEqual([
      ["msg.pdfParsing", { name: "r.pdf" }],
      ["msg.pdfImported", { name: "r.pdf", pages: "3", chars: "74" }],
    ]);
  });

  test("a PDF without text opens nothing", async () => {
    await importPdfBytes(host, file("scan.pdf"), makePdf([{ image: true }]));
    expect(docs()).toEqual([]);
    expect(toasts[1]).toEqual(["msg.pdfNoText", { name: "scan.pdf", pages: "1" }]);
  });

  test("a text file that mentions %PDF early opens as text; junk before a damaged PDF stays a failure", async () => {
    const note = new TextEncoder().encode("Notes on the %PDF-1.7 header and xref tables\n");
    await importPdfBytes(host, file("note.txt"), note);
    expect(docs()).toMatchObject([{ name: "note.txt", path: "/d/note.txt", text: "Notes on the %PDF-1.7 header and xref tables\n", dirty: false }]);
    expect(toasts.at(-1)).toEqual(["msg.opened", { name: "note.txt" }]);

    const damaged = Uint8Array.from([0xff, 0xfe, 0x00, 0xd8, ...footers(1).subarray(0, 60)]);
    await importPdfBytes(host, file("bad.pdf"), damaged);
    expect(toasts.at(-1)).toEqual(["msg.pdfImportFailed", { error: "Invalid PDF structure." }]);
    const atStart = new TextEncoder().encode("%PDF is how a PDF starts");
    await importPdfBytes(host, file("start.txt"), atStart);
    expect(toasts.at(-1)).toEqual(["msg.pdfImportFailed", { error: "Invalid PDF structure." }]);
    expect(docs().map((d) => d.name)).toEqual(["note.txt"]);
  });

  test("junk before a whole PDF still imports", async () => {
    const pdf = footers(1);
    await importPdfBytes(host, file("j.pdf"), Uint8Array.from([...new TextEncoder().encode("garbage\r\n"), ...pdf]));
    expect(docs()).toMatchObject([{ name: "j.md", text: "Alpha is the text of this page.\n\nPage 1\n" }]);
  });
});
