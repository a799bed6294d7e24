// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import { renderMarkdown, renderOptions } from "../../../web/src/markdown";
import {
  capturePreviewTop,
  collectLineRanges,
  collectPreviewAnchors,
  previewOffsetForLine,
  restorePreviewTop,
  type LineRange,
} from "../../../web/src/preview";
import { anchorsAt, FRAME_TOP, fakePreview, rect } from "./fixture";

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

// One document as the preview lays it out: [line, endLine, top within the content, height].
//   line 0      heading          0..40
//   lines 2-4   paragraph       60..150 (three source lines)
//   lines 6-10  code block     170..320
//   line 12     last paragraph 340..370
const BLOCKS = [
  [0, 0, 0, 40],
  [2, 4, 60, 90],
  [6, 10, 170, 150],
  [12, 12, 340, 30],
] as const;

/** Line boxes of the three-line paragraph: [line, endLine, top within the content]. */
const rangesAt = (preview: HTMLElement, boxes: readonly (readonly number[])[]): LineRange[] =>
  boxes.map(([line, endLine, y]) => ({ line, endLine, range: { getBoundingClientRect: () => rect(FRAME_TOP + y - preview.scrollTop) } }));

describe("previewOffsetForLine: source line (1-based) to preview scroll offset", () => {
  test.for([
    { name: "a block's first line is its top", line: 3, expected: 60 },
    { name: "the first line of the document", line: 1, expected: 0 },
    { name: "a one-line block spans up to the next block", line: 2, expected: 20 },
    { name: "inside a multi-line block, by its share of the height", line: 4, expected: 105 },
    { name: "a block's last line", line: 5, expected: 150 },
    { name: "between blocks, clamped to the block's bottom", line: 6, expected: 150 },
    { name: "middle of a code block", line: 9, expected: 245 },
    { name: "the last block has no next block: its top", line: 13, expected: 340 },
    { name: "the same whatever the preview's scroll offset", line: 9, scrollTop: 120, expected: 245 },
    { name: "the last line of the document is the bottom", line: 13, lineCount: 13, expected: 2000 },
    { name: "past the last line too", line: 40, lineCount: 13, expected: 2000 },
    // Line ranges (a paragraph with breaks) come first.
    { name: "a line with its own box", line: 4, ranges: [[2, 4, 60], [3, 4, 90], [4, 4, 120]], expected: 90 },
    { name: "a line between two boxes of the paragraph is interpolated", line: 4, ranges: [[2, 4, 60], [4, 4, 130]], expected: 95 },
    { name: "past the paragraph's end falls back to the blocks", line: 9, ranges: [[2, 4, 60]], expected: 245 },
    { name: "a next box in another paragraph falls back to the blocks", line: 4, ranges: [[2, 2, 60], [12, 12, 340]], expected: 105 },
    { name: "before every box falls back to the blocks", line: 1, ranges: [[2, 4, 60]], expected: 0 },
  ])("$name", ({ line, lineCount, scrollTop = 0, ranges = [], expected }) => {
    const preview = fakePreview(2000);
    const anchors = anchorsAt(preview, BLOCKS);
    preview.scrollTop = scrollTop;
    expect(previewOffsetForLine(preview, anchors, line, lineCount, rangesAt(preview, ranges))).toBeCloseTo(expected);
  });

  test("a line before the first block is that block's top; no blocks give null", () => {
    const preview = fakePreview();
    expect(previewOffsetForLine(preview, anchorsAt(preview, [[5, 7, 30, 60]]), 2)).toBe(30);
    expect(previewOffsetForLine(preview, [], 2, 10)).toBeNull();
  });

  test("nested blocks of the same line: the innermost, which comes last, decides", () => {
    const preview = fakePreview();
    // A list (lines 0-3, with 10 px above its items) and its two items.
    const anchors = anchorsAt(preview, [[0, 3, 0, 130], [0, 1, 10, 50], [2, 3, 60, 60]]);
    expect(previewOffsetForLine(preview, anchors, 1)).toBe(10);
    expect(previewOffsetForLine(preview, anchors, 3)).toBe(60);
  });
});

describe("capturePreviewTop and restorePreviewTop: preview scroll offset to source line and back", () => {
  test.for([
    { name: "a block above the top edge", scrollTop: 100, saved: { line: 2, offset: 40 } },
    { name: "a block exactly at the top edge", scrollTop: 60, saved: { line: 2, offset: 0 } },
    { name: "the last block above the edge wins", scrollTop: 339, saved: { line: 6, offset: 169 } },
    { name: "everything below the edge: the first block, negative offset", scrollTop: 0, blocks: [[3, 3, 25, 20], [5, 5, 80, 20]], saved: { line: 3, offset: -25 } },
  ] as const)("captures $name", ({ scrollTop, blocks = BLOCKS, saved }) => {
    const preview = fakePreview();
    const anchors = anchorsAt(preview, blocks);
    preview.scrollTop = scrollTop;
    expect(capturePreviewTop(preview, anchors)).toEqual(saved);
  });

  test("the text at the top stays at the top when a block above grows", () => {
    const preview = fakePreview();
    preview.scrollTop = 100;
    const saved = capturePreviewTop(preview, anchorsAt(preview, BLOCKS));
    // The heading now wraps onto a second line: everything below moves down 40 px.
    preview.replaceChildren();
    const after = anchorsAt(preview, [[0, 0, 0, 80], [2, 4, 100, 90], [6, 10, 210, 150], [12, 12, 380, 30]]);
    restorePreviewTop(preview, after, saved);
    expect(preview.scrollTop).toBe(140);
    expect(capturePreviewTop(preview, after)).toEqual(saved);
  });

  test.for([
    { name: "a line without its own block takes the block before it", saved: { line: 5, offset: 10 }, scrollTop: 70 },
    { name: "a line before every block takes the first", saved: { line: 0, offset: -30 }, scrollTop: 30 },
    { name: "never above the start", saved: { line: 2, offset: -500 }, scrollTop: 0 },
  ])("restores: $name", ({ saved, scrollTop }) => {
    const preview = fakePreview();
    const anchors = anchorsAt(preview, [[2, 4, 60, 90], [8, 8, 200, 20]]);
    preview.scrollTop = 500;
    restorePreviewTop(preview, anchors, saved);
    expect(preview.scrollTop).toBe(scrollTop);
  });

  test("nothing to capture or restore without anchors or a saved position", () => {
    const preview = fakePreview();
    expect(capturePreviewTop(preview, [])).toBeNull();
    preview.scrollTop = 33;
    restorePreviewTop(preview, [], { line: 1, offset: 0 });
    restorePreviewTop(preview, anchorsAt(preview, BLOCKS), null);
    expect(preview.scrollTop).toBe(33);
  });
});

describe("anchors and line ranges read back from the rendered preview", () => {
  function rendered(markdown: string, breaks = true): HTMLElement {
    const preview = fakePreview();
    preview.innerHTML = renderMarkdown(markdown, renderOptions(breaks));
    return preview;
  }

  test("every block with a numeric data-line, sorted, end at least the start", () => {
    const preview = rendered("# Title\n\npara\ngraph\n\n- a\n- b\n\n```js\nx\n```\n");
    const extra = document.createElement("div");
    extra.setAttribute("data-line", "oops");
    const inverted = document.createElement("div");
    inverted.setAttribute("data-line", "1");
    inverted.setAttribute("data-line-end", "0");
    const noEnd = document.createElement("div");
    noEnd.setAttribute("data-line", "9");
    preview.prepend(extra, noEnd, inverted);
    const anchors = collectPreviewAnchors(preview).map((a) => [a.element.tagName, a.line, a.endLine]);
    expect(anchors).toEqual([
      ["H1", 0, 0],
      ["DIV", 1, 1],
      ["P", 2, 3],
      ["UL", 5, 7],
      ["LI", 5, 5],
      ["LI", 6, 7],
      ["PRE", 8, 10],
      ["DIV", 9, 9],
    ]);
  });

  test("one line range per source line of a paragraph with breaks, each measured from its own line's start", () => {
    const preview = rendered("one **two**\n*three*\nfour\n\n> quoted\n> more\n\n- tight\n  list\n");
    const ranges = collectLineRanges(preview);
    expect(ranges.map((r) => [r.line, r.endLine])).toEqual([
      [0, 2],
      [1, 2],
      [2, 2],
      [4, 5],
      [5, 5],
    ]);
    // Each box must start at its line's first node: after a <br> markdown-it writes a line
    // feed, which is collapsed white space and has no box of its own.
    const measured: string[] = [];
    vi.spyOn(Range.prototype, "getBoundingClientRect").mockImplementation(function (this: Range) {
      measured.push(this.toString());
      return rect(0);
    });
    for (const r of ranges) r.range.getBoundingClientRect();
    expect(measured).toEqual(["one two", "\nthree", "\nfour", "quoted", "\nmore"]);
  });

  test("with breaks off a paragraph has a single range", () => {
    const ranges = collectLineRanges(rendered("a\nb\nc", false));
    expect(ranges.map((r) => [r.line, r.endLine])).toEqual([[0, 2]]);
  });
});
