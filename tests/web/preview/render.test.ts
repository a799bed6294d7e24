// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { loadMathRenderer } from "../../../web/src/markdown/math";
import {
  flushPreviewRender,
  loadInlineRenderer,
  PREVIEW_RENDER_DELAY_MS,
  renderPreview,
  rerenderPreview,
  schedulePreviewRender,
  togglePreviewBreaks,
} from "../../../web/src/preview";
import { setUiLanguage } from "../../../web/src/shell";
import { doc, fakeHost, FRAME_TOP, rect, type FakeHost } from "./fixture";

// The pipeline on the page's own thread (where no worker runs) and KaTeX load on first use; here they are in already.
beforeAll(() => Promise.all([loadMathRenderer(), loadInlineRenderer()]));

beforeEach(() => setUiLanguage("en"));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setUiLanguage("zh-CN");
  document.body.replaceChildren();
});

/** Marks the preview so a skipped render is visible: a render replaces the marker. */
function mark(host: FakeHost): void {
  host.previewEl.replaceChildren(Object.assign(document.createElement("i"), { className: "marker" }));
}
const rendered = (host: FakeHost) => host.previewEl.querySelector(".marker") === null;

describe("when the preview renders", () => {
  test("typing faster than the delay renders once, the delay after the last change", () => {
    vi.useFakeTimers();
    const d = doc({ text: "" });
    const host = fakeHost(d);
    for (const text of ["# a", "# ab", "# abc"]) {
      d.text = text;
      schedulePreviewRender(host);
      vi.advanceTimersByTime(PREVIEW_RENDER_DELAY_MS - 30);
    }
    expect(host.previewEl.textContent).toBe("");
    vi.advanceTimersByTime(29);
    expect(host.previewEl.textContent).toBe("");
    vi.advanceTimersByTime(1);
    expect(host.previewEl.querySelector("h1")?.textContent).toBe("abc");
    expect(host.previewRenderTimer).toBeNull();
  });

  test("flushing renders at once and drops the pending render", () => {
    vi.useFakeTimers();
    const d = doc({ text: "one" });
    const host = fakeHost(d);
    schedulePreviewRender(host);
    flushPreviewRender(host);
    expect(host.previewEl.textContent?.trim()).toBe("one");
    expect(host.previewRenderTimer).toBeNull();
    d.text = "two";
    vi.advanceTimersByTime(PREVIEW_RENDER_DELAY_MS * 2);
    expect(host.previewEl.textContent?.trim()).toBe("one");
  });

  test.for([
    { name: "the text", change: (h: FakeHost) => void (h.state.docs[0].text = "# other"), renders: true },
    { name: "the interface language", change: (h: FakeHost) => void (h.state.lang = "de"), renders: true },
    { name: "the breaks setting", change: (h: FakeHost) => void (h.state.previewBreaks = false), renders: true },
    { name: "the mode", change: (h: FakeHost) => void (h.state.docs[0].mode = "plain"), renders: true },
    { name: "the view mode", change: (h: FakeHost) => void (h.state.docs[0].viewMode = "preview"), renders: true },
    { name: "the active document", change: (h: FakeHost) => {
      h.state.docs.push(doc({ id: 2, text: "# T" }));
      h.state.activeId = 2;
    }, renders: true },
    { name: "the theme only", change: (h: FakeHost) => void (h.state.theme = "light"), renders: false },
    { name: "the caret only", change: (h: FakeHost) => void (h.state.cursor = { line: 1, col: 3 }), renders: false },
    { name: "nothing", change: () => {}, renders: false },
  ])("changing $name renders again: $renders", ({ change, renders }) => {
    const host = fakeHost(doc({ text: "# T" }));
    renderPreview(host);
    mark(host);
    change(host);
    renderPreview(host);
    expect(rendered(host)).toBe(renders);
  });

  test("a forced render ignores the unchanged key (diagram rendering switched)", () => {
    const host = fakeHost(doc({ text: "# T" }));
    renderPreview(host);
    mark(host);
    rerenderPreview(host);
    expect(rendered(host)).toBe(true);
  });

  test("a document in the edit view is never rendered and keeps the last key", () => {
    const d = doc({ text: "# T", viewMode: "edit" });
    const host = fakeHost(d);
    mark(host);
    renderPreview(host);
    expect(rendered(host)).toBe(false);
    expect(host.previewKey).toBeNull();
  });

  test("without an active document the preview and its anchors are cleared", () => {
    const host = fakeHost(doc({ text: "# T\n\npara" }));
    renderPreview(host);
    expect(host.previewAnchors).toHaveLength(2);
    host.state.activeId = 0;
    renderPreview(host);
    expect(host.previewEl.childNodes).toHaveLength(0);
    expect(host.previewAnchors).toEqual([]);
    expect(host.lineRanges).toEqual([]);
    expect(host.previewKey).toBeNull();
  });
});

describe("Enter as line break", () => {
  test("toggling flips the flag, stores it, redraws, and the next render follows it", () => {
    const host = fakeHost(doc({ text: "one\ntwo" }));
    renderPreview(host);
    expect(host.previewEl.querySelectorAll("p br")).toHaveLength(1);
    togglePreviewBreaks(host);
    expect(host.state.previewBreaks).toBe(false);
    expect(host.prefs.get("previewBreaks")).toBe("off");
    expect(host.renderText).toHaveBeenCalledTimes(1);
    expect(host.renderMenubar).toHaveBeenCalledTimes(1);
    renderPreview(host);
    expect(host.previewEl.querySelectorAll("p br")).toHaveLength(0);
    expect(host.previewEl.querySelector("p")?.textContent).toBe("one\ntwo");
    togglePreviewBreaks(host);
    expect(host.prefs.get("previewBreaks")).toBe("on");
    renderPreview(host);
    expect(host.previewEl.querySelectorAll("p br")).toHaveLength(1);
  });
});

describe("what the preview shows", () => {
  test("Markdown through the pipeline and the plugins' transforms, with its anchors and line ranges", () => {
    const host = fakeHost(doc({ text: "# T\n\na\nb\n\n<b>raw</b><script>x()</script>" }));
    host.registry.transformHtml = (html) => html.replace("<h1", '<h1 class="seen"');
    renderPreview(host);
    const preview = host.previewEl;
    expect(preview.classList.contains("markdown-body")).toBe(true);
    expect(preview.querySelector("h1.seen")?.textContent).toBe("T");
    expect(preview.querySelector("b, script")).toBeNull();
    expect(preview.textContent).toContain("<b>raw</b>");
    expect(host.previewAnchors.map((a) => a.line)).toEqual([0, 2, 5]);
    expect(host.lineRanges.map((r) => r.line)).toEqual([2, 3, 5]);
  });

  test("an edit elsewhere keeps the coloured code blocks; new code blocks are coloured", async () => {
    const d = doc({ text: "para\n\n```js\nconst a = 1;\n```\n" });
    const host = fakeHost(d);
    renderPreview(host);
    // The block comes again, coloured, once its language has loaded.
    await vi.waitFor(() => expect(host.previewEl.querySelector("pre .tok-keyword")).not.toBeNull());
    const pre = host.previewEl.querySelector("pre")!;
    d.text = "para edited\n\n```js\nconst a = 1;\n```\n";
    renderPreview(host);
    expect(host.previewEl.querySelector("pre")).toBe(pre);
    expect(pre.querySelector(".tok-keyword")?.textContent).toBe("const");
    expect(host.previewEl.querySelector("p")?.textContent).toBe("para edited");

    d.text += "\n```js\nlet b;\n```\n";
    renderPreview(host);
    const [first, added] = Array.from(host.previewEl.querySelectorAll("pre"));
    expect(first).toBe(pre);
    // A loaded language colours a new block as it is rendered.
    expect(added!.querySelector(".tok-keyword")?.textContent).toBe("let");
  });

  test("math renders with KaTeX", () => {
    const host = fakeHost(doc({ text: "$x^2$ and\n\n$$\\frac{a}{b}$$" }));
    renderPreview(host);
    expect(host.previewEl.querySelectorAll(".katex")).toHaveLength(2);
    expect(host.previewEl.querySelector(".math-block .katex-display")).not.toBeNull();
  });

  test.for([
    { name: "empty", text: "" },
    { name: "blank lines only", text: "\n  \n\t\n" },
  ])("a Markdown document that is $name shows the empty state", ({ text }) => {
    const host = fakeHost(doc({ text }));
    renderPreview(host);
    const box = host.previewEl.querySelector(".empty-state > p");
    expect(box?.textContent).toBe("Type Markdown — it renders here");
  });

  test("a plain document shows its text as text, under a switch to Markdown when it looks like Markdown", () => {
    const text = "# Heading\n\n- item <b>not bold</b>\n";
    const host = fakeHost(doc({ mode: "plain", name: "notes", text }));
    renderPreview(host);
    const hint = host.previewEl.querySelector(".plain-markdown-hint");
    expect(hint?.textContent).toContain("This looks like Markdown, but the document is in plain-text mode.");
    const button = hint?.querySelector("button.btn") as HTMLButtonElement;
    expect(button.textContent).toBe("Render as Markdown");
    button.click();
    expect(host.toggleMode).toHaveBeenCalledTimes(1);
    const body = host.previewEl.querySelector(".plain-text");
    expect(body?.textContent).toBe(text);
    expect(body?.querySelector("b")).toBeNull();
  });

  test("a plain document that does not look like Markdown has no hint", () => {
    const host = fakeHost(doc({ mode: "plain", text: "just words" }));
    renderPreview(host);
    expect(host.previewEl.querySelector(".plain-markdown-hint")).toBeNull();
    expect(host.previewEl.querySelector(".plain-text")?.textContent).toBe("just words");
  });
});

describe("where the preview is scrolled after a render", () => {
  test("with the caret on the last line, at its bottom", () => {
    const d = doc({ text: "# a\n\nb\n\nc" });
    const host = fakeHost(d);
    host.editor.lines = 5;
    host.state.cursor = { line: 5, col: 2 };
    renderPreview(host);
    expect(host.previewEl.scrollTop).toBe(2000);
  });

  test("elsewhere, the block that was at the top stays there when a block above it grows", () => {
    // Each source line is 20 px of the preview; a first block reading "heading grew" wraps
    // onto a second line, 40 px more.
    const host = fakeHost(doc({ text: Array.from({ length: 30 }, (_, i) => `line ${i}`).join("\n\n") }));
    const preview = host.previewEl;
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      if (this === preview) return rect(FRAME_TOP, 400);
      const line = Number(this.getAttribute("data-line") ?? 0);
      const grow = preview.querySelector('[data-line="0"]')?.textContent === "heading grew" ? 40 : 0;
      return rect(FRAME_TOP + line * 20 + (line > 0 ? grow : 0) - preview.scrollTop, 20);
    });
    renderPreview(host);
    preview.scrollTop = 200; // line 10 at the top
    host.state.docs[0].text = "heading grew\n\n" + host.state.docs[0].text.slice("line 0\n\n".length);
    renderPreview(host);
    expect(preview.scrollTop).toBe(240);
  });
});
