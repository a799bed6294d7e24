// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import {
  goToOutlineLine,
  loadOutlineReader,
  OUTLINE_RENDER_DELAY_MS,
  renderOutline,
  renderOutlineNow,
  scheduleOutlineRender,
  toggleOutline,
} from "../../../web/src/preview";
import { setUiLanguage } from "../../../web/src/shell";
import { anchorsAt, doc, fakeHost, type FakeHost } from "./fixture";

// The heading reader loads on first use; here it is in before the tests.
beforeAll(() => loadOutlineReader());
beforeEach(() => setUiLanguage("en"));
afterEach(() => {
  vi.useRealTimers();
  setUiLanguage("zh-CN");
  document.body.replaceChildren();
});

const items = (host: FakeHost) =>
  Array.from(host.outlineEl.querySelectorAll<HTMLButtonElement>(".outline-item"), (b) => ({
    text: b.textContent,
    pad: b.style.paddingLeft,
    tip: b.title,
  }));

describe("the outline column", () => {
  test("heading texts are shown as text, never as markup", () => {
    const host = fakeHost(doc({ text: "# <b>bold</b> & <img src=x onerror=alert(1)>" }));
    renderOutline(host.outlineEl, host);
    expect(items(host).map((i) => i.text)).toEqual(["<b>bold</b> & <img src=x onerror=alert(1)>"]);
    expect(host.outlineEl.querySelector(".outline-body b, .outline-body img")).toBeNull();
  });

  test("items indent from the shallowest level present, with the level and line as tooltip", () => {
    const host = fakeHost(doc({ text: "intro\n\n## Two\n\n### Three\n\n#### Four\n\n##\n\n### `code` *em*" }));
    renderOutline(host.outlineEl, host);
    expect(items(host)).toEqual([
      { text: "Two", pad: "8px", tip: "## · line 3" },
      { text: "Three", pad: "20px", tip: "### · line 5" },
      { text: "Four", pad: "32px", tip: "#### · line 7" },
      { text: "(untitled)", pad: "8px", tip: "## · line 9" },
      { text: "code em", pad: "20px", tip: "### · line 11" },
    ]);
  });

  test("the head holds the title and a close button that hides the outline", () => {
    const host = fakeHost(doc({ text: "# A" }));
    host.state.outline = true;
    renderOutline(host.outlineEl, host);
    expect(host.outlineEl.querySelector(".outline-head .grow")?.textContent).toBe("Outline");
    const close = host.outlineEl.querySelector<HTMLButtonElement>(".outline-head button")!;
    expect(close.getAttribute("aria-label")).toBe("Show outline");
    expect(close.title).toBe("Show outline");
    close.click();
    expect(host.state.outline).toBe(false);
    expect(host.outlineEl.childNodes).toHaveLength(0);
  });

  test.for([
    { name: "a document without headings", host: () => fakeHost(doc({ text: "just text\n#nospace" })) },
    { name: "no document", host: () => fakeHost() },
  ])("$name shows the empty note", ({ host: make }) => {
    const host = make();
    renderOutline(host.outlineEl, host);
    expect(host.outlineEl.querySelector(".outline-body .outline-empty")?.textContent).toBe("This document has no headings");
    expect(host.outlineEl.querySelectorAll(".outline-item")).toHaveLength(0);
  });

  test("a click goes to the heading's line in both panes, from the line itself", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    const host = fakeHost(doc({ text: "a\n\n# Go\n\nend" }));
    const showLineAtTop = vi.fn((n: number) => {
      // The real editor scrolls in its next frame; the caret then stands 12 px below its top.
      requestAnimationFrame(() => (host.editor.cursor = { line: n, y: 12 }));
    });
    Object.assign(host.editor, { showLineAtTop });
    host.previewAnchors = anchorsAt(host.previewEl, [
      [0, 0, 0, 30],
      [2, 2, 700, 30],
      [4, 4, 900, 30],
    ]);
    // The user had scrolled the preview: its scroll would move the editor by ratio next frame.
    host.scrollSource = "preview";
    host.previewEl.scrollTop = 1500;
    host.previewToEditorFrame = requestAnimationFrame(() => host.editor.scrollToRatio(0.9));
    host.scrollSettleTimer = setTimeout(() => (host.previewEl.scrollTop = 0), 100);
    renderOutline(host.outlineEl, host);
    host.outlineEl.querySelector<HTMLButtonElement>(".outline-item")!.click();

    expect(showLineAtTop).toHaveBeenCalledWith(3);
    expect(host.editor.focus).toHaveBeenCalled();
    expect(host.scrollSource).toBeNull();
    expect([host.previewToEditorFrame, host.scrollSettleTimer, host.pendingSync]).toEqual([null, null, null]);
    vi.advanceTimersByTime(1000);
    expect(host.editor.scrollToRatio).not.toHaveBeenCalled();
    expect(host.previewEl.scrollTop).toBe(700 - 12);
  });

  test.for([
    { name: "beside the editor, level with the caret", viewMode: "split", cursor: { line: 3, y: 40 }, to: 700 - 40 },
    { name: "beside the editor, caret out of view", viewMode: "split", cursor: null, to: 700 - 12 },
    { name: "the preview alone", viewMode: "preview", cursor: { line: 3, y: 300 }, to: 700 - 12 },
    { name: "the editor alone: the preview stays", viewMode: "edit", cursor: { line: 3, y: 40 }, to: 1500 },
  ] as const)("the preview's place for the heading: $name", ({ viewMode, cursor, to }) => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    const host = fakeHost(doc({ text: "a\n\n# Go\n\nend", viewMode }));
    host.previewAnchors = anchorsAt(host.previewEl, [
      [0, 0, 0, 30],
      [2, 2, 700, 30],
    ]);
    host.previewEl.scrollTop = 1500;
    host.editor.cursor = cursor;
    goToOutlineLine(host, 3);
    vi.advanceTimersByTime(20);
    expect(host.previewEl.scrollTop).toBe(to);
  });

  test.for([
    { line: 0, at: 0 },
    { line: 2.6, at: 20 },
    { line: 999, at: 490 },
  ])("going to line $line clamps and rounds it", ({ line, at }) => {
    const host = fakeHost(doc({ text: "x" }));
    goToOutlineLine(host, line);
    expect(host.editor.selectRange).toHaveBeenCalledWith(at, at);
  });
});

describe("when the outline renders", () => {
  test("the delay after the last change, only while it is shown", () => {
    vi.useFakeTimers();
    const d = doc({ text: "# A" });
    const host = fakeHost(d);
    host.state.outline = true;
    scheduleOutlineRender(host);
    vi.advanceTimersByTime(OUTLINE_RENDER_DELAY_MS - 1);
    d.text = "# B";
    scheduleOutlineRender(host);
    vi.advanceTimersByTime(OUTLINE_RENDER_DELAY_MS - 1);
    expect(host.outlineEl.childNodes).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(items(host).map((i) => i.text)).toEqual(["B"]);

    d.text = "# C";
    scheduleOutlineRender(host);
    host.state.outline = false;
    vi.advanceTimersByTime(OUTLINE_RENDER_DELAY_MS);
    expect(items(host).map((i) => i.text)).toEqual(["B"]);
  });

  test("switched off, the column is emptied at once and nothing is pending", () => {
    vi.useFakeTimers();
    const host = fakeHost(doc({ text: "# A" }));
    host.state.outline = true;
    renderOutlineNow(host);
    scheduleOutlineRender(host);
    host.state.outline = false;
    scheduleOutlineRender(host);
    expect(host.outlineEl.childNodes).toHaveLength(0);
    expect(host.outlineTimer).toBeNull();
  });

  test("toggling flips, stores, redraws and renders at once", () => {
    const host = fakeHost(doc({ text: "# A" }));
    toggleOutline(host);
    expect(host.state.outline).toBe(true);
    expect(host.prefs.get("outlineOn")).toBe("1");
    expect(host.outlineEl.hidden).toBe(false);
    expect(items(host).map((i) => i.text)).toEqual(["A"]);
    expect(host.renderText).toHaveBeenCalledTimes(1);
    expect(host.renderMenubar).toHaveBeenCalledTimes(1);
    toggleOutline(host);
    expect(host.prefs.get("outlineOn")).toBe("0");
    expect(host.outlineEl.hidden).toBe(true);
    expect(host.outlineEl.childNodes).toHaveLength(0);
  });
});
