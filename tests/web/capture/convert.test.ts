// @vitest-environment happy-dom
import { describe, expect, test } from "vitest";
import {
  alignedColumnsToMarkdownTable,
  codeFenceFor,
  convertClipboardContent,
  htmlToMarkdown,
  normalizeMarkdownText,
  tsvToMarkdownTable,
} from "../../../web/src/capture";
import { renderMarkdown } from "../../../web/src/markdown";

describe("HTML to Markdown", () => {
  test.for([
    { name: "paragraph, bold word and link", html: '<p>Hello <b>big</b> <a href="https://x.org/">site</a></p>', md: "Hello **big** [site](https://x.org/)" },
    { name: "a javascript: link keeps its label", html: '<p><a href=" JavaScript:alert(1)">click</a></p>', md: "click" },
    { name: "a line break is a hard break", html: "<p>one<br>two</p>", md: "one  \ntwo" },
    { name: "headings", html: "<h2> Sub  <i>title</i></h2><h6></h6>", md: "## Sub *title*" },
    {
      name: "a nested table stays in its cell",
      html: "<table><tr><th>a</th><th>b</th></tr><tr><td><table><tr><td>x</td></tr><tr><td>y</td></tr></table></td><td>c|d</td></tr></table>",
      md: "| a | b |\n| --- | --- |\n| \\| x \\|<br>\\| --- \\|<br>\\| y \\| | c\\|d |",
    },
    {
      name: "a fence longer than the code's backticks, language from CODE",
      html: '<pre><code class="x language-json">{"a": "```"}\n\n</code></pre>',
      md: '````json\n{"a": "```"}\n````',
    },
    { name: "OL from its start", html: '<ol start="3"><li>a</li><li>b</li><li>c</li></ol>', md: "3. a\n4. b\n5. c" },
    { name: "OL with an unreadable start", html: '<ol start="x"><li>a</li></ol><ol start="0"><li>b</li></ol>', md: "1. a\n\n1. b" },
    {
      name: "nested lists and a second paragraph",
      html: "<ul><li><p>one</p><p>more</p><ul><li>inner</li></ul></li><li>two</li></ul>",
      md: "- one\n  more\n  - inner\n- two",
    },
    { name: "a checked task item", html: '<ul><li><input type="checkbox" checked> done</li></ul>', md: "- [x] done" },
    { name: "an unchecked task in an OL", html: '<ol><li><input type="CHECKBOX">todo</li></ol>', md: "- [ ] todo" },
    { name: "a figure with a caption, once", html: '<figure><img alt="A"><figcaption>B</figcaption></figure>', md: "A\n\n*B*" },
    { name: "quote with an empty line", html: "<blockquote><p>a</p><p>b</p></blockquote>", md: "> a\n>\n> b" },
    { name: "details", html: "<details><summary>More</summary><p>body</p></details>", md: "**More**\n\nbody" },
    { name: "definition list", html: "<dl><dt>Term</dt><dd>Meaning</dd></dl>", md: "**Term**\n\nMeaning" },
    { name: "inline code with a backtick", html: "<p><code>a`b</code> and <code>x\ny</code></p>", md: "``a`b`` and `x y`" },
    { name: "strike and nbsp", html: "<p><s>old</s>&nbsp;new</p>", md: "~~old~~ new" },
    { name: "a whole page", html: "<html><head><title>T</title><style>p{}</style></head><body><div>text</div><hr></body></html>", md: "text\n\n---" },
  ])("$name", ({ html, md }) => {
    expect(htmlToMarkdown(html)).toBe(md);
  });

  test("hostile HTML leaves no markup in the text, the page or the preview", () => {
    const html =
      '<p>hi<script>window.__pwned = 1</script><img src=x onerror="window.__pwned = 2" alt="pic"></p>' +
      '<p><a href="javascript:alert(1)">js</a> <a href="data:text/html,&lt;script&gt;x&lt;/script&gt;">data</a></p>' +
      "<p>&lt;img src=y onerror=alert(3)&gt;</p><iframe src=\"javascript:alert(4)\"></iframe><style>*{}</style>";
    const before = document.body.innerHTML;
    const { text, reason } = convertClipboardContent("", html);
    expect(reason).toBe("html");
    // The elements' own scripts, handlers and addresses are gone; what the page showed as text stays text.
    expect(text).not.toMatch(/__pwned|javascript:|iframe|\*\{\}/i);
    expect(text).toContain("<img src=y onerror=alert(3)>");
    // That nothing runs or loads is the real engine's DOMParser (happy-dom's runs scripts): the
    // end-to-end capture tests check it in the web view.
    expect(document.body.innerHTML).toBe(before);
    const host = document.createElement("div");
    host.innerHTML = renderMarkdown(text);
    expect(host.querySelector("script, img, iframe, style, [onerror]")).toBeNull();
    for (const a of Array.from(host.querySelectorAll("a"))) expect(a.getAttribute("href") ?? "").not.toMatch(/^(javascript|data):/i);
  });
});

describe("columns", () => {
  test.for([
    { name: "a spreadsheet", text: "a\tb\n1\t2\n\n", tsv: "| a | b |\n| --- | --- |\n| 1 | 2 |" },
    { name: "one line with tabs", text: "a\tb", tsv: null },
    { name: "a line without a tab", text: "a\tb\nc", tsv: null },
  ])("tsv: $name", ({ text, tsv }) => {
    expect(tsvToMarkdownTable(text)).toBe(tsv);
  });
  test.for([
    { name: "two aligned lines", text: "Name   Size\nfoo    12\n", table: "| Name | Size |\n| --- | --- |\n| foo | 12 |" },
    { name: "a sentence end", text: "One  two.\nthree  four", table: null },
    { name: "a full-width sentence end", text: "一  二。\n三  四", table: null },
    { name: "a cell over 60", text: `${"x".repeat(61)}  a\nb  c`, table: null },
    { name: "ragged rows", text: "a  b  c\nd  e", table: null },
    { name: "a blank line", text: "a  b\n\nc  d", table: null },
  ])("aligned: $name", ({ text, table }) => {
    expect(alignedColumnsToMarkdownTable(text)).toBe(table);
  });
});

describe("convertClipboardContent", () => {
  test.for([
    { name: "Markdown lines keep their text, HTML aside", text: "- item\n- two", html: "<ul><li>x</li></ul>", out: "- item\n- two", reason: null, cleaned: false },
    { name: "HTML when the text is prose", text: "Hello big", html: "<p>Hello <b>big</b></p>", out: "Hello **big**", reason: "html", cleaned: true },
    { name: "tsv", text: "a\tb\r\nc\td", html: "", out: "| a | b |\n| --- | --- |\n| c | d |", reason: "tsv", cleaned: true },
    { name: "aligned", text: "a  b\nc  d", html: null, out: "| a | b |\n| --- | --- |\n| c | d |", reason: "table", cleaned: true },
    { name: "tidied only", text: "#Title\n\n\n\n\ntext  \n", html: null, out: "# Title\n\ntext  ", reason: null, cleaned: true },
    { name: "fences are left alone", text: "```\n#not\n```", html: null, out: "```\n#not\n```", reason: null, cleaned: false },
    { name: "empty HTML falls through", text: "plain", html: "<p> </p>", out: "plain", reason: null, cleaned: false },
  ])("$name", ({ text, html, out, reason, cleaned }) => {
    expect(convertClipboardContent(text, html)).toEqual({ text: out, reason, cleaned });
  });

  test("text routines", () => {
    expect(codeFenceFor("a ````` b")).toBe("``````");
    expect(codeFenceFor("``")).toBe("```");
    expect(normalizeMarkdownText("a\r\nb\rc  \n\n\n\n")).toBe("a\nb\nc  ");
  });
});
