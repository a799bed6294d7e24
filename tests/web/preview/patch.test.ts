// @vitest-environment happy-dom
import { afterEach, describe, expect, test } from "vitest";
import { renderMarkdown } from "../../../web/src/markdown";
import { collectLineRanges, collectPreviewAnchors } from "../../../web/src/preview";
import { patchedLineMaps, patchPreviewHtml, splitTopLevelBlocks } from "../../../web/src/preview/patch";

afterEach(() => document.body.replaceChildren());

describe("splitting rendered HTML into top-level blocks", () => {
  test.for([
    { name: "blocks keep the white space after them", html: '<h1 data-line="0">a</h1>\n<p>b<br>\nc</p>\n', blocks: ['<h1 data-line="0">a</h1>\n', "<p>b<br>\nc</p>\n"] },
    { name: "void elements do not open a level", html: "<hr>\n<p><img src=\"x.png\" alt=\"a>b\"></p>\n", blocks: ["<hr>\n", '<p><img src="x.png" alt="a>b"></p>\n'] },
    { name: "nested blocks stay inside theirs", html: "<ul>\n<li><p>a</p>\n</li>\n</ul>\n<p>z</p>", blocks: ["<ul>\n<li><p>a</p>\n</li>\n</ul>\n", "<p>z</p>"] },
    { name: "'/>' closes inside SVG", html: '<p><svg><path d="M0 0"/><line/></svg></p>\n<p>x</p>\n', blocks: ['<p><svg><path d="M0 0"/><line/></svg></p>\n', "<p>x</p>\n"] },
    { name: "'/>' does not close an HTML element", html: "<p><span/>a</span></p>\n", blocks: ["<p><span/>a</span></p>\n"] },
    { name: "quoted '<' in an attribute", html: "<p title='<'>x</p>", blocks: ["<p title='<'>x</p>"] },
    { name: "nothing", html: "", blocks: [] },
    { name: "text outside any block", html: "<p>a</p>\nloose", blocks: null },
    { name: "a block never closed", html: "<p>a", blocks: null },
    { name: "closing the wrong element", html: "<p><em>a</p></em>", blocks: null },
    { name: "script is not the pipeline's output", html: "<p>a</p><script>x</script>", blocks: null },
  ])("$name", ({ html, blocks }) => {
    const split = splitTopLevelBlocks(html);
    expect(split).toEqual(blocks);
    if (split) expect(split.join("")).toBe(html);
  });

  test("KaTeX and every kind of Markdown block split losslessly", () => {
    const html = renderMarkdown(SAMPLE);
    const blocks = splitTopLevelBlocks(html)!;
    expect(blocks.join("")).toBe(html);
    const host = document.createElement("div");
    host.innerHTML = html;
    expect(blocks).toHaveLength(host.children.length);
  });
});

const SAMPLE = [
  "# Title",
  "",
  "Para with $\\sqrt{x^2}$ and $\\overrightarrow{AB}$ and **bold**",
  "second line",
  "",
  "$$",
  "\\frac{a}{b} \\widehat{xyz}",
  "$$",
  "",
  "- one",
  "- two",
  "  - nested",
  "",
  "1. first",
  "",
  "   loose",
  "",
  "> quote",
  "> more",
  "",
  "```js",
  "const a = '<b>';",
  "```",
  "",
  "    indented code",
  "",
  "| a | b |",
  "|---|---|",
  "| 1 | 2 |",
  "",
  "---",
  "",
  "┌──┐",
  "│ab│",
  "└──┘",
  "",
  "Setext",
  "======",
  "",
  "[link](https://example.com) ![img](x.png)",
].join("\n");

/** A small seeded generator, so a failure replays. */
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
}

const PIECES = ["## Head", "", "plain words", "$$", "```", "- item", "> q", "| x | y |", "|---|---|", "===", "$a$ b", "    code", "1. n"];

describe("patching the preview", () => {
  test("after every edit the preview is exactly the full render, and an unchanged last block keeps its element", () => {
    const next = random(42);
    const lines = [...SAMPLE.split("\n"), "", ...SAMPLE.split("\n")];
    const preview = document.createElement("article");
    const reference = document.createElement("article");
    document.body.append(preview);
    let previousHtml = renderMarkdown(lines.join("\n"));
    patchPreviewHtml(preview, previousHtml);
    for (let step = 0; step < 150; step++) {
      const at = Math.floor(next() * lines.length);
      const kind = Math.floor(next() * 5);
      const piece = PIECES[Math.floor(next() * PIECES.length)];
      if (kind === 0) lines.splice(at, 0, piece);
      else if (kind === 1 && lines.length > 5) lines.splice(at, 1);
      else if (kind === 2) lines[at] = (lines[at] ?? "") + "x";
      else if (kind === 3) lines.splice(at, 0, "", piece, "");
      else lines[at] = piece;
      const text = lines.join("\n");
      const html = renderMarkdown(text);
      const lastBefore = preview.lastElementChild;
      patchPreviewHtml(preview, html);
      reference.innerHTML = html;
      if (preview.innerHTML !== reference.innerHTML) {
        throw new Error(`step ${step} (${kind} "${piece}" at ${at}) differs from a full render:\n${text}`);
      }
      // The kept blocks' anchors and line ranges are those of the whole content.
      const maps = patchedLineMaps(preview)!;
      const lines0 = (list: readonly { line: number; endLine: number }[]) => list.map((a) => [a.line, a.endLine]);
      expect(maps.anchors.map((a) => [a.line, a.endLine, a.element])).toEqual(collectPreviewAnchors(preview).map((a) => [a.line, a.endLine, a.element]));
      expect(lines0(maps.lineRanges)).toEqual(lines0(collectLineRanges(preview)));
      // A last block that renders the same keeps its element.
      if (splitTopLevelBlocks(previousHtml)!.at(-1) === splitTopLevelBlocks(html)!.at(-1)) {
        expect(preview.lastElementChild, `step ${step}`).toBe(lastBefore);
      }
      previousHtml = html;
    }
  });

  test("typing on one line replaces one block; an inserted line shifts the blocks after it in place", () => {
    const preview = document.createElement("article");
    const text = (middle: string) => ["# A", "", middle, "", "para b", "", "para c"].join("\n");
    patchPreviewHtml(preview, renderMarkdown(text("para a")));
    const [h1, a, b, c] = Array.from(preview.children);
    patchPreviewHtml(preview, renderMarkdown(text("para ax")));
    expect(preview.children[0]).toBe(h1);
    expect(preview.children[1]).not.toBe(a);
    expect([preview.children[2], preview.children[3]]).toEqual([b, c]);

    patchPreviewHtml(preview, renderMarkdown(text("para ax\n\nnew")));
    expect(preview.children[3]).toBe(b);
    expect(b.getAttribute("data-line")).toBe("6");
    expect(c.getAttribute("data-line")).toBe("8");
  });

  test("content set some other way is replaced whole", () => {
    const preview = document.createElement("article");
    patchPreviewHtml(preview, renderMarkdown("a\n\nb"));
    preview.replaceChildren(document.createElement("div"));
    patchPreviewHtml(preview, renderMarkdown("a\n\nc"));
    expect(preview.innerHTML).toBe(renderMarkdown("a\n\nc"));
  });
});
