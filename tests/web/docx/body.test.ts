import { describe, expect, test } from "vitest";
import {
  bodyXml,
  collectDocxBlocks,
  collectRuns,
  mergeRuns,
  paragraphXml,
  plainTextToDocx,
  Relationships,
  runXml,
  xmlText,
  type Run,
} from "../../../web/src/docx";
import { parseMarkdown } from "../../../web/src/markdown";
import { bodyParagraphs, exportMarkdown, paragraphSummary, runSummary, unpack } from "./fixture";
import { all, parseXml } from "./xml";

const W = 'xmlns:w="w" xmlns:r="r"';
const wrap = (xml: string) => parseXml(`<w:body ${W}>${xml}</w:body>`);
const runs = (md: string, breaks = true) => collectRuns(parseMarkdown(md).find((t) => t.type === "inline")!.children, breaks);

describe("Markdown to Word paragraphs", () => {
  test("a heading, a bold word and a link, two numbered items and a bullet", () => {
    const { document, rels } = exportMarkdown("# Title\n\nSome **bold** and [a link](https://e.com/x).\n\n1. one\n2. two\n\n- dot\n");
    expect(bodyParagraphs(document)).toEqual([
      { style: "Heading1", num: null, ind: null, jc: null, text: "Title", links: [] },
      { style: null, num: null, ind: null, jc: null, text: "Some bold and a link.", links: ["rIdL100"] },
      { style: null, num: "2/0", ind: null, jc: null, text: "one", links: [] },
      { style: null, num: "2/0", ind: null, jc: null, text: "two", links: [] },
      { style: null, num: "1/0", ind: null, jc: null, text: "dot", links: [] },
      // the spacer paragraph of sectPr's neighbour does not exist: nothing else in the body
    ]);
    const bold = all(document, "w:r").map(runSummary).find((r) => r.text === "bold");
    expect(bold?.props).toEqual(["b", "bCs"]);
    expect(all(rels, "Relationship").find((r) => r.attrs.Id === "rIdL100")?.attrs).toMatchObject({
      Target: "https://e.com/x",
      TargetMode: "External",
    });
  });

  test.for([
    { name: "a second paragraph at level 0", md: "- a\n\n  more\n", expected: [["1/0", null], [null, "420"]] },
    { name: "a second paragraph at level 1", md: "- a\n  - b\n\n    more\n", expected: [["1/0", null], ["1/1", null], [null, "840"]] },
    { name: "three levels deep", md: "- a\n  - b\n    - c\n", expected: [["1/0", null], ["1/1", null], ["1/2", null]] },
    { name: "four levels deep", md: "- a\n  - b\n    - c\n      - d\n", expected: [["1/0", null], ["1/1", null], ["1/2", null], ["1/2", null]] },
  ])("lists: $name", ({ md, expected }) => {
    expect(bodyParagraphs(exportMarkdown(md).document).map((p) => [p.num, p.ind])).toEqual(expected);
  });

  test.for([
    { name: "one list from 1 keeps numId 2", md: "1. a\n2. b\n", nums: ["2/0", "2/0"], overrides: [] },
    {
      name: "a second list, starting at 4, numbers on its own",
      md: "1. a\n\ntext\n\n4. b\n5. c\n",
      nums: ["2/0", null, "3/0", "3/0"],
      overrides: [[3, 0, 4]],
    },
    { name: "a later list from 1 starts again", md: "1. a\n\ntext\n\n1. b\n", nums: ["2/0", null, "3/0"], overrides: [[3, 0, 1]] },
    { name: "a first list starting at 5", md: "5. a\n6. b\n", nums: ["3/0", "3/0"], overrides: [[3, 0, 5]] },
    {
      name: "a nested list keeps its parent's numbering at its own level",
      md: "1. a\n   1. x\n2. b\n\ntext\n\n1. c\n",
      nums: ["2/0", "2/1", "2/0", null, "3/0"],
      overrides: [[3, 0, 1]],
    },
    {
      name: "an ordered list inside bullets numbers on its own level",
      md: "- a\n\n  3. x\n",
      nums: ["1/0", "3/1"],
      overrides: [[3, 1, 3]],
    },
  ])("ordered lists: $name", ({ md, nums, overrides }) => {
    const { document, parts } = exportMarkdown(md);
    expect(bodyParagraphs(document).map((p) => p.num)).toEqual(nums);
    const numbering = parseXml(parts["word/numbering.xml"]);
    const own = all(numbering, "w:num")
      .filter((n) => Number(n.attrs["w:numId"]) > 2)
      .map((n) => {
        const o = all(n, "w:lvlOverride")[0];
        expect(all(n, "w:abstractNumId")[0].attrs["w:val"]).toBe("1");
        return [Number(n.attrs["w:numId"]), Number(o.attrs["w:ilvl"]), Number(all(o, "w:startOverride")[0].attrs["w:val"])];
      });
    expect(own).toEqual(overrides);
  });

  test("an image becomes a muted italic placeholder and one warning", () => {
    const { document, warnings } = exportMarkdown("See ![chart](c.png) and ![](d.png) and ![ ](e.png)\n");
    expect(warnings).toEqual(["chart", "d.png", "e.png"]);
    const placeholders = all(document, "w:r").map(runSummary).filter((r) => r.text.startsWith("［"));
    expect(placeholders).toEqual([
      { text: "［图片：chart］", props: ["i", "iCs", "color"] },
      { text: "［图片：未命名］", props: ["i", "iCs", "color"] },
      { text: "［图片：未命名］", props: ["i", "iCs", "color"] },
    ]);
  });

  test("a table of three head cells and a short row: three columns of 3200, the missing cell empty", () => {
    const { document } = exportMarkdown("| a | b | c |\n|:-|:-:|--|\n| 1 | [x](https://e.com/cell) |\n");
    const table = all(document, "w:tbl")[0];
    expect(all(table, "w:gridCol").map((c) => c.attrs["w:w"])).toEqual(["3200", "3200", "3200"]);
    const rows = all(table, "w:tr").map((tr) => all(tr, "w:tc").map((tc) => paragraphSummary(all(tc, "w:p")[0])));
    expect(rows.map((r) => r.map((c) => [c.text, c.jc]))).toEqual([
      [["a", "left"], ["b", "center"], ["c", "center"]],
      [["1", "left"], ["x", "center"], ["", null]],
    ]);
    expect(rows[1][1].links).toEqual(["rIdL100"]);
    expect(all(all(table, "w:tr")[0], "w:tblHeader")).toHaveLength(1);
    expect(all(all(table, "w:tr")[0], "w:b").length).toBe(3);
    expect(all(table, "w:tcW").every((w) => w.attrs["w:w"] === "3200" && w.attrs["w:type"] === "dxa")).toBe(true);
  });

  test("a table without a head row takes its first body row as the head", () => {
    const blocks = collectDocxBlocks(parseMarkdown("| a |\n|---|\n| b |\n"), true).blocks;
    expect(blocks).toMatchObject([{ kind: "table", head: [{ runs: [{ text: "a" }] }], rows: [[{ runs: [{ text: "b" }] }]] }]);
  });

  test.for([
    { breaks: true, expected: "one\ntwo" },
    { breaks: false, expected: "one two" },
  ])("a soft break with breaks $breaks", ({ breaks, expected }) => {
    const { document } = exportMarkdown("one\ntwo\n", breaks);
    expect(bodyParagraphs(document)[0].text).toBe(expected);
    expect(all(document, "w:br")).toHaveLength(breaks ? 1 : 0);
  });

  test("code keeps its lines and indentation; a wire fence that does not parse is code", () => {
    const { document } = exportMarkdown("```js\nif (a) {\n    b();\n\n}\n```\n\n```wire\n{ not json\n```\n");
    const code = bodyParagraphs(document).filter((p) => p.style === "Code");
    expect(code.map((p) => p.text)).toEqual(["if (a) {", "    b();", " ", "}", "{ not json"]);
    expect(all(document, "w:t").every((t) => t.attrs["xml:space"] === "preserve")).toBe(true);
  });

  test("a wire fence that parses is a diagram of nested tables; a broken one stays code", () => {
    const fence = (lang: string, body: string) => "```" + lang + "\n" + body + "\n```\n";
    const diagram = JSON.stringify({
      w: 720,
      h: 300,
      title: "Caption",
      root: { dir: "row", children: [{ title: "Nav", size: 180, lines: ["Home"] }, { title: "Main", size: 540, lines: ["Body"] }] },
    });
    const md = [fence("wire", diagram), fence("WireFrame", diagram), fence("wiredsl", '{"w": 1}')].join("\n");
    const { blocks } = collectDocxBlocks(parseMarkdown(md), true);
    expect(blocks.map((b) => b.kind)).toEqual(["wire", "wire", "code"]);
    const { document } = exportMarkdown(md);
    const tables = all(document, "w:tbl");
    expect(tables).toHaveLength(2);
    expect(all(tables[0], "w:gridCol").map((c) => c.attrs["w:w"])).toEqual(["2400", "7200"]);
    expect(all(tables[0], "w:t").map((t) => t.text)).toEqual(["Nav", "Home", "Main", "Body"]);
    expect(JSON.stringify(bodyParagraphs(document))).not.toContain("Caption");
  });

  test("a <br> in a table cell is a line break", () => {
    const { document } = exportMarkdown("| a |\n|---|\n| one<br>two<br/>three |\n");
    const cell = all(all(document, "w:tr")[1], "w:p")[0];
    expect(paragraphSummary(cell).text).toBe("one\ntwo\nthree");
  });

  test("math, a rule, a quote and inline code", () => {
    const { document } = exportMarkdown("$$\n E = mc^2 \n$$\n\n---\n\n> quoted `x`\n");
    const [math, rule, quote] = bodyParagraphs(document);
    expect(math).toMatchObject({ jc: "center", text: "E = mc^2" });
    expect(runSummary(all(document, "w:r")[0]).props).toEqual(["rFonts", "i", "iCs"]);
    expect(rule.text).toBe("");
    expect(all(document, "w:pBdr")).toHaveLength(1);
    expect(quote).toMatchObject({ style: "Quote", text: "quoted x" });
    const code = all(document, "w:r").map(runSummary).find((r) => r.text === "x");
    expect(code?.props).toEqual(["rFonts", "sz", "szCs", "shd"]);
  });

  test("a heading inside a list or quote is a plain heading", () => {
    const blocks = collectDocxBlocks(parseMarkdown("- # In list\n\n> ## In quote\n"), true).blocks;
    expect(blocks.map((b) => [b.kind, "level" in b ? b.level : null])).toEqual([["heading", 1], ["heading", 2]]);
  });

  test("a plain text: one paragraph per line, an empty line without runs, any line ending", () => {
    const parts = unpack(plainTextToDocx("first\r\n\rthird & <last>", { title: "p" }).bytes);
    const paragraphs = bodyParagraphs(parseXml(parts["word/document.xml"]));
    expect(paragraphs.map((p) => p.text)).toEqual(["first", "", "third & <last>"]);
    expect(all(parseXml(parts["word/document.xml"]), "w:p")[1].children).toEqual([]);
  });
});

describe("runs", () => {
  test("nesting counts, links and merging", () => {
    const { runs: found } = runs("**a *b* c** ~~d~~ [e **f**](https://x.org) `g` $h$");
    expect(found.map((r) => [r.text, Object.keys(r.style).filter((k) => k !== "link").join("+"), r.style.link])).toEqual([
      ["a ", "bold", null],
      ["b", "bold+italic", null],
      [" c", "bold", null],
      [" ", "", null],
      ["d", "strike", null],
      [" ", "", null],
      ["e ", "", "https://x.org"],
      ["f", "bold", "https://x.org"],
      [" ", "", null],
      ["g", "code", null],
      [" ", "", null],
      ["h", "math", null],
    ]);
  });

  test("merging joins only runs that look the same and link alike", () => {
    const r = (text: string, style: Run["style"]): Run => ({ text, style });
    expect(
      mergeRuns([r("a", { link: null }), r("b", { link: null }), r("c", { link: "u" }), r("d", { link: "u", bold: true })]),
    ).toEqual([r("ab", { link: null }), r("c", { link: "u" }), r("d", { link: "u", bold: true })]);
  });

  test("linked runs of one target share one hyperlink; each target gets one relationship", () => {
    const rels = new Relationships();
    const linked = (text: string, link: string): Run => ({ text, style: { link } });
    const xml = paragraphXml([linked("a", "https://1"), linked("b", "https://2"), linked("c", "https://1")], {}, rels);
    const p = wrap(xml);
    expect(all(p, "w:hyperlink").map((h) => h.attrs["r:id"])).toEqual(["rIdL100", "rIdL101", "rIdL100"]);
    expect(rels.list).toEqual([
      { id: "rIdL100", target: "https://1" },
      { id: "rIdL101", target: "https://2" },
    ]);
  });
});

describe("XML text", () => {
  test.for([
    { input: "a & b < c > d \" e ' f", expected: "a &amp; b &lt; c &gt; d &quot; e &apos; f" },
    { input: "tab\tlf\ncr\r", expected: "tab\tlf\ncr\r" },
    { input: "\u0000\u0008\u000b\u000c\u000e\u001f", expected: "" },
    { input: "x\ufffey\uffffz\ufffd", expected: "xyz\ufffd" },
  ])("xmlText($input)", ({ input, expected }) => {
    expect(xmlText(input)).toBe(expected);
  });

  test("text that XML cannot hold still gives a well-formed body", () => {
    const { document } = exportMarkdown("bad \u0001 and \ufffe and \uffff end & more\n");
    expect(bodyParagraphs(document)[0].text).toBe("bad  and  and  end & more");
  });

  test("a run's LF is a w:br between two texts", () => {
    expect(runXml({ text: "a\nb", style: { link: null } })).toBe(
      '<w:r><w:t xml:space="preserve">a</w:t><w:br/><w:t xml:space="preserve">b</w:t></w:r>',
    );
  });

  test("a paragraph with nothing to say has no w:pPr", () => {
    expect(paragraphXml([], {}, new Relationships())).toBe("<w:p></w:p>");
    expect(bodyXml([{ kind: "hr" }], new Relationships())).toContain('<w:spacing w:before="120" w:after="120"/>');
  });
});
