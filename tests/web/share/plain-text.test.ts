// @vitest-environment happy-dom
import { beforeAll, describe, expect, test } from "vitest";
import { loadMathRenderer } from "../../../web/src/markdown/math";
import { renderMarkdown, renderOptions } from "../../../web/src/markdown";
import { buildSharePayload, htmlToPlainText, markdownToPlainText, shareTitle } from "../../../web/src/share";

beforeAll(() => loadMathRenderer());

describe("htmlToPlainText", () => {
  test.for([
    { name: "annotation, style and script leave no text", html: "<p>a</p><style>p{}</style><script type=\"text/plain\">x()</script><math><semantics><mi>b</mi><annotation encoding=\"application/x-tex\">b</annotation></semantics></math>", expected: "ab" },
    { name: "blanks before line ends go", html: "<pre>x  \t\ny \n</pre>", expected: "x\ny" },
    { name: "at most one empty line in a row", html: "<pre>a\n\n\n\n\nb\n \n\n\nc</pre>", expected: "a\n\nb\n\nc" },
    { name: "zero-width spaces go, also between blanks and a line end", html: "<pre>a\u200b \u200b\nb\u200b</pre>", expected: "a\nb" },
    { name: "trimmed at both ends", html: "\n\n  <p> x </p>  \n", expected: "x" },
    { name: "entities are text", html: "<p>&lt;b&gt; &amp; 1 &lt; 2</p>", expected: "<b> & 1 < 2" },
  ])("$name", ({ html, expected }) => {
    expect(htmlToPlainText(html)).toBe(expected);
  });
});

describe("markdownToPlainText", () => {
  test("prose, a list, a quote and code keep their text and no markup", () => {
    expect(markdownToPlainText("# Title\n\nSome *words* and `code`.\n\n- one\n- two\n\n> quoted\n\n```js\nlet x = 1;   \n```\n")).toBe(
      "Title\nSome words and code.\n\none\ntwo\n\nquoted\n\nlet x = 1;",
    );
  });

  test.for([
    { name: "a fraction", source: "$\\frac{a}{b}$" },
    { name: "a root", source: "$\\sqrt{x}$" },
    { name: "display math", source: "$$\n\\frac{1}{\\sqrt{2}}\n$$" },
    { name: "a table", source: "| a | b |\n|---|---|\n| 1 | 2 |\n\n\n\nafter" },
  ])("$name: no source, annotation, invisible character, trailing blank or second empty line", ({ source }) => {
    const text = markdownToPlainText(source);
    expect(text).not.toMatch(/\\frac|\\sqrt|application\/x-tex|\u200b/);
    expect(text).not.toMatch(/[ \t]\n|\n\n\n/);
    expect(text).toBe(text.trim());
  });

  // It renders formulas straight to their text; the outcome must be the preview's text.
  test.for([
    { name: "fractions, roots, scripts and a matrix", source: "# $\\frac{a}{b}$\n\nLet $\\sqrt[3]{x_1^2}$ and\n\n$$\n\\begin{pmatrix}1 & 2\\\\ 3 & 4\\end{pmatrix}\n$$\n" },
    { name: "characters HTML escapes", source: "$\\text{a<b & \"c\" 'd'}$ and $f'(x) < g$ with `<b>&amp;</b>`" },
    { name: "formulas KaTeX refuses", source: "$\\frac{$ and $\\undefinedcommand{x}$ and $$\n\\left(\n$$" },
    { name: "a formula past the output limit", source: "$$\\def\\a{xx}\\def\\b{\\a\\a}\\def\\c{\\b\\b}\\def\\d{\\c\\c}\\def\\e{\\d\\d}\\def\\f{\\e\\e}\\def\\g{\\f\\f}\\def\\h{\\g\\g}\\def\\i{\\h\\h}\\def\\j{\\i\\i}\\def\\k{\\j\\j}\\k$$", error: true },
    { name: "lists, a table, a quote and line breaks", source: "- a $x$\n  - b\n\n| $y$ | z |\n|---|---|\n| 1 | 2 |\n\n> one\n> two $\\alpha$\n" },
    { name: "code that starts with a line feed, indented code, HTML in code", source: "```\n\nfirst <b>x</b> &amp;\n```\n\n    \n    indented & <i>\n\n~~~js\n\n  x\n~~~\n" },
    { name: "references and raw HTML in the source", source: "&copy; &nbsp; &#x41; &lt;tag&gt; <span>raw</span> <!-- c --> <script>x</script>\n\n<div>\nblock\n</div>" },
    { name: "carriage returns", source: "a\r\nb\r\n\r\n```\r\nc\r\n```" },
    { name: "links, pictures, autolinks, breaks and rules", source: "[a *b*](https://x.org \"t\") ![alt](p.png) https://example.org/a?b=1&c=2  \nhard\\\nbreak\n\n***\n\n1. x\n2. y\n\n- [ ] task\n\nA | B\n-|-\n`|` | \\|\n" },
  ])("reads like the preview's HTML: $name", ({ source, error }: { source: string; error?: boolean }) => {
    if (error) expect(renderMarkdown(source)).toContain("katex-error");
    for (const breaks of [true, false])
      expect(markdownToPlainText(source, renderOptions(breaks))).toBe(htmlToPlainText(renderMarkdown(source, renderOptions(breaks))));
  });

  test("every mix of the pieces reads like the preview's HTML", () => {
    const pieces = [
      "# Head $x^2$", "para *em* **strong** `code <x>` & \"q\" 'a'", "$$\n\\frac{1}{2}\n$$", "- a\n- b\n  1. c",
      "> quote\n> more", "| a | $b$ |\n|---|---|\n| 1 |  |", "```py\nx = '<>'\n```", "line one\nline two", "    code\n\n    more",
      "text   \n\n\n\nafter blanks", "$\\sqrt{x}$ and $\\text{a & b}$", "┌──┐\n│ab│\n└──┘",
    ];
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    for (let i = 0; i < 150; i++) {
      const source = Array.from({ length: 1 + (next() % 5) }, () => pieces[next() % pieces.length]).join(next() % 2 ? "\n\n" : "\n");
      const breaks = next() % 2 === 0;
      expect(markdownToPlainText(source, renderOptions(breaks)), source).toBe(htmlToPlainText(renderMarkdown(source, renderOptions(breaks))));
    }
  });

  test("a table reads cell by cell", () => {
    expect(markdownToPlainText("| a | b |\n|---|---|\n| 1 | 2 |")).toBe("a\nb\n\n1\n2");
  });

  test("raw HTML stays text, as the preview shows it", () => {
    expect(markdownToPlainText("<script>alert(1)</script>")).toBe("<script>alert(1)</script>");
  });

  test("with line breaks off a single break still ends the line", () => {
    expect(markdownToPlainText("one\ntwo", renderOptions(false))).toBe("one\ntwo");
  });
});

describe("buildSharePayload", () => {
  test.for([
    { name: "a.md", title: "a" },
    { name: "a.tar.gz", title: "a.tar" },
    { name: ".md", title: ".md" },
    { name: "", title: "Quillbook" },
    { name: "a.", title: "a." },
    { name: " notes .txt", title: "notes" },
    { name: "v1.2 draft", title: "v1" },
  ])("title of $name", ({ name, title }) => {
    expect(shareTitle(name)).toBe(title);
  });

  const doc = { name: "n.md", mode: "markdown" as const, text: "# Head\n\n**bold** text\n" };

  test("a selection of blanks and line breaks shares the whole document", () => {
    expect(buildSharePayload(doc, "  \n \t\n")).toEqual({ title: "n", markdown: doc.text, text: "Head\nbold text" });
  });

  test("a selection is shared as it stands", () => {
    expect(buildSharePayload(doc, " **bold** ")).toEqual({ title: "n", markdown: " **bold** ", text: "bold" });
  });

  test("a plain document's text is its source", () => {
    const plain = { name: "p.txt", mode: "plain" as const, text: "  # not a heading  \n\n\n\n*x*  " };
    expect(buildSharePayload(plain, "")).toEqual({ title: "p", markdown: plain.text, text: plain.text });
  });
});
