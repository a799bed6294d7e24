// @vitest-environment happy-dom
// KaTeX is not loaded ahead in this file: the preview meets it missing, as right after the start.
import { expect, test, vi } from "vitest";
import { mathRendererLoaded } from "../../../web/src/markdown/math";
import { loadInlineRenderer, renderPreview } from "../../../web/src/preview";
import { doc, fakeHost } from "./fixture";

test("a formula rendered before KaTeX has arrived shows its source in a placeholder, and the formula once it has", async () => {
  await loadInlineRenderer();
  expect(mathRendererLoaded()).toBe(false);
  const host = fakeHost(doc({ text: "see $a<b$ here\n\n$$\n\\frac{1}{2}\n$$\n\nplain" }));
  renderPreview(host);
  const placeholders = Array.from(host.previewEl.querySelectorAll(".math-placeholder"), (el) => [el.textContent, el.classList.contains("math-placeholder-display")]);
  expect(placeholders).toEqual([["a<b", false], ["\\frac{1}{2}", true]]);
  const plain = host.previewEl.lastElementChild;
  await vi.waitFor(() => expect(host.previewEl.querySelectorAll(".katex")).toHaveLength(2));
  expect(host.previewEl.querySelector(".math-placeholder")).toBeNull();
  expect(host.previewEl.querySelector(".math-block .katex-display")).not.toBeNull();
  // Only the blocks that held formulas were rendered again.
  expect(host.previewEl.lastElementChild).toBe(plain);
});
