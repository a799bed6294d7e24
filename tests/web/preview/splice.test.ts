// @vitest-environment happy-dom
import { afterEach, beforeAll, describe, expect, test } from "vitest";
import { highlightCodeBlocks, loadCodeLanguage, renderMarkdown, renderOptions } from "../../../web/src/markdown";
import { IncrementalRenderer } from "../../../web/src/markdown/incremental";
import { loadMathRenderer } from "../../../web/src/markdown/math";
import { collectLineRanges, collectPreviewAnchors } from "../../../web/src/preview";
import { applyBlockSplice, holdsBlocks, splicedLineMaps } from "../../../web/src/preview/splice";
import { SAMPLE } from "../markdown/sample";

beforeAll(async () => {
  await loadMathRenderer();
  await loadCodeLanguage("js");
});
afterEach(() => document.body.replaceChildren());

/** A small seeded generator, so a failure replays. */
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
}

const PIECES = ["## Head", "", "plain words", "$$", "```", "- item", "> q", "| x | y |", "|---|---|", "===", "$a$ b", "    code", "1. n", "```js", "let x = 1;"];
const OPTIONS = { ...renderOptions(true), colourCode: true };

/** What a whole render shows on the page: its HTML, with the code coloured in place as the page colours it. */
async function fullRender(text: string): Promise<HTMLElement> {
  const reference = document.createElement("article");
  reference.innerHTML = renderMarkdown(text, renderOptions(true));
  await highlightCodeBlocks(reference);
  return reference;
}

describe("putting rendered blocks into the preview", () => {
  test("after every edit the preview is exactly the whole render, coloured, with the anchors of the whole content", async () => {
    const next = random(42);
    const lines = [...SAMPLE.split("\n"), "", ...SAMPLE.split("\n")];
    const preview = document.createElement("article");
    document.body.append(preview);
    const renderer = new IncrementalRenderer();
    expect(applyBlockSplice(preview, renderer.render(lines.join("\n"), OPTIONS), true)).toBe(true);
    let kept = 0;
    for (let step = 0; step < 150; step++) {
      const at = Math.floor(next() * lines.length);
      const kind = Math.floor(next() * 5);
      const piece = PIECES[Math.floor(next() * PIECES.length)]!;
      if (kind === 0) lines.splice(at, 0, piece);
      else if (kind === 1 && lines.length > 5) lines.splice(at, 1);
      else if (kind === 2) lines[at] = (lines[at] ?? "") + "x";
      else if (kind === 3) lines.splice(at, 0, "", piece, "");
      else lines[at] = piece;
      const text = lines.join("\n");
      const lastBefore = preview.lastElementChild;
      const splice = renderer.render(text, OPTIONS);
      expect(applyBlockSplice(preview, splice, false)).toBe(true);
      const reference = await fullRender(text);
      if (preview.innerHTML !== reference.innerHTML) {
        throw new Error(`step ${step} (${kind} "${piece}" at ${at}) differs from a whole render:\n${text}`);
      }
      // The blocks that stayed keep their elements, and their anchors are those of the whole content.
      if (splice.from + splice.removed < preview.childElementCount) {
        expect(preview.lastElementChild, `step ${step}`).toBe(lastBefore);
        kept++;
      }
      const maps = splicedLineMaps(preview)!;
      const lines0 = (list: readonly { line: number; endLine: number }[]) => list.map((a) => [a.line, a.endLine]);
      expect(maps.anchors.map((a) => [a.line, a.endLine, a.element])).toEqual(collectPreviewAnchors(preview).map((a) => [a.line, a.endLine, a.element]));
      expect(lines0(maps.lineRanges)).toEqual(lines0(collectLineRanges(preview)));
    }
    expect(kept).toBeGreaterThan(75);
  });

  test("typing on one line replaces its block; an inserted line moves the blocks after it in place", () => {
    const preview = document.createElement("article");
    const renderer = new IncrementalRenderer();
    const text = (middle: string) => ["# A", "", "para a", "", middle, "", "para c"].join("\n");
    applyBlockSplice(preview, renderer.render(text("para b")), true);
    const [h1, a, b, c] = Array.from(preview.children);
    applyBlockSplice(preview, renderer.render(text("para bx")), false);
    expect(preview.children[0]).toBe(h1);
    expect(preview.children[2]).not.toBe(b);
    expect(preview.children[3]).toBe(c);
    applyBlockSplice(preview, renderer.render(text("para bx\n\nnew")), false);
    expect(preview.children[4]).toBe(c);
    expect(c!.getAttribute("data-line")).toBe("8");
    void a;
  });

  test("a partial splice does not go into content set some other way; a whole one replaces it", () => {
    const preview = document.createElement("article");
    const renderer = new IncrementalRenderer();
    applyBlockSplice(preview, renderer.render("a\n\nb"), true);
    expect(holdsBlocks(preview)).toBe(true);
    preview.replaceChildren(document.createElement("div"));
    expect(holdsBlocks(preview)).toBe(false);
    expect(applyBlockSplice(preview, renderer.render("a\n\nc"), false)).toBe(false);
    expect(preview.innerHTML).toBe("<div></div>");
    renderer.reset();
    expect(applyBlockSplice(preview, renderer.render("a\n\nc"), true)).toBe(true);
    expect(preview.innerHTML).toBe(renderMarkdown("a\n\nc"));
  });
});
