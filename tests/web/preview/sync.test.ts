// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  bindPreviewScroll,
  bindVisualViewport,
  queuePreviewSync,
  SCROLL_SETTLE_DELAY_MS,
  syncPreview,
  VIEWPORT_SETTLE_DELAY_MS,
} from "../../../web/src/preview";
import { anchorsAt, doc, fakeHost, type FakeHost } from "./fixture";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
});
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

const FRAME_MS = 16;

/** A split view whose preview holds blocks: line 0 at 0, lines 2-4 at 100..250, line 6 at 400, line 8 at 900. */
function splitHost(): FakeHost {
  const host = fakeHost(doc({ text: "x\n".repeat(49) }));
  host.previewAnchors = anchorsAt(host.previewEl, [
    [0, 0, 0, 40],
    [2, 4, 100, 150],
    [6, 6, 400, 30],
    [8, 8, 900, 30],
  ]);
  return host;
}

describe("editor to preview", () => {
  test.for([
    { name: "caret line level with the caret", cursor: { line: 4, y: 60 }, from: 0, to: 115 },
    { name: "never above the start", cursor: { line: 1, y: 80 }, from: 200, to: 0 },
    { name: "within 2 px stays put", cursor: { line: 3, y: 20 }, from: 82, to: 82 },
    { name: "3 px away moves", cursor: { line: 3, y: 20 }, from: 83, to: 80 },
    { name: "caret out of view: nothing", cursor: null, from: 55, to: 55 },
  ])("nearest: $name", ({ cursor, from, to }) => {
    const host = splitHost();
    host.editor.cursor = cursor;
    host.previewEl.scrollTop = from;
    syncPreview(host, cursor?.line ?? 1, "nearest");
    expect(host.previewEl.scrollTop).toBe(to);
  });

  test("top: the preview follows by pixel deltas, then aligns to the first visible line once scrolling pauses", () => {
    const host = splitHost();
    host.previewEl.scrollTop = 50;
    host.editor.first = { line: 7, y: -10 };
    for (const top of [40, 90, 120]) {
      host.editor.top = top;
      syncPreview(host, 1, "top");
      vi.advanceTimersByTime(SCROLL_SETTLE_DELAY_MS - 1);
    }
    expect(host.previewEl.scrollTop).toBe(170);
    expect(host.lastEditorScrollTop).toBe(120);
    vi.advanceTimersByTime(1);
    // Line 7 starts the block at 400; the editor shows it 10 px above its top edge.
    expect(host.previewEl.scrollTop).toBe(410);
  });

  test("a caret move that scrolled the editor moves the preview once, not again by the scroll's pixels", () => {
    const host = splitHost();
    host.editor.cursor = { line: 9, y: 40 };
    host.editor.top = 700; // the editor scrolled to bring the caret into view
    syncPreview(host, 9, "nearest");
    expect(host.previewEl.scrollTop).toBe(860);
    syncPreview(host, 9, "top");
    expect(host.previewEl.scrollTop).toBe(860);
    host.editor.top = 730;
    syncPreview(host, 9, "top");
    expect(host.previewEl.scrollTop).toBe(890);
  });

  test("requests in one frame are served once, with the latest", () => {
    const host = splitHost();
    host.editor.cursor = { line: 3, y: 0 };
    queuePreviewSync(host, 3, "nearest");
    host.editor.top = 200;
    queuePreviewSync(host, 9, "top");
    expect(host.previewEl.scrollTop).toBe(0);
    vi.advanceTimersByTime(FRAME_MS);
    expect(host.previewEl.scrollTop).toBe(200);
    expect(host.pendingSync).toBeNull();
    expect(host.previewSyncFrame).toBeNull();
  });

  test.for([
    { name: "the edit view", setup: (h: FakeHost) => void (h.state.docs[0].viewMode = "edit") },
    { name: "no document", setup: (h: FakeHost) => void (h.state.activeId = 0) },
    { name: "no anchors", setup: (h: FakeHost) => void (h.previewAnchors = []) },
  ])("nothing moves with $name", ({ setup }) => {
    const host = splitHost();
    setup(host);
    host.editor.cursor = { line: 4, y: 0 };
    host.editor.first = { line: 4, y: 0 };
    host.previewEl.scrollTop = 7;
    syncPreview(host, 4, "nearest");
    vi.advanceTimersByTime(SCROLL_SETTLE_DELAY_MS);
    expect(host.previewEl.scrollTop).toBe(7);
  });
});

describe("preview to editor", () => {
  function bound() {
    const host = splitHost();
    const editorEl = document.createElement("div");
    document.body.append(editorEl);
    bindPreviewScroll(host, editorEl);
    const scroll = (top: number) => {
      host.previewEl.scrollTop = top;
      host.previewEl.dispatchEvent(new Event("scroll"));
    };
    return { host, editorEl, scroll };
  }

  test("scrolling the preview moves the editor to the same relative position, once per frame", () => {
    const { host, scroll } = bound();
    host.previewEl.dispatchEvent(new Event("wheel"));
    expect(host.scrollSource).toBe("preview");
    scroll(400);
    scroll(800);
    vi.advanceTimersByTime(FRAME_MS);
    // 2000 px of content in a 400 px view: 800 of 1600.
    expect(host.editor.scrollToRatio).toHaveBeenCalledTimes(1);
    expect(host.editor.scrollToRatio).toHaveBeenCalledWith(0.5);
    expect(host.lastEditorScrollTop).toBe(500);
  });

  test.for([
    { name: "the editor leads", touch: "editor", viewMode: "split" },
    { name: "nobody touched a pane yet", touch: null, viewMode: "split" },
    { name: "the edit view", touch: "preview", viewMode: "edit" },
  ] as const)("scrolling the preview leaves the editor alone when $name", ({ touch, viewMode }) => {
    const { host, editorEl, scroll } = bound();
    host.state.docs[0].viewMode = viewMode;
    if (touch === "editor") editorEl.dispatchEvent(new Event("keydown"));
    if (touch === "preview") host.previewEl.dispatchEvent(new Event("pointerdown"));
    scroll(400);
    vi.advanceTimersByTime(FRAME_MS);
    expect(host.editor.scrollToRatio).not.toHaveBeenCalled();
  });

  test.for(["wheel", "pointerdown", "touchstart", "keydown"])("%s on the editor makes it lead", (type) => {
    const { host, editorEl } = bound();
    host.scrollSource = "preview";
    editorEl.dispatchEvent(new Event(type));
    expect(host.scrollSource).toBe("editor");
  });
});

describe("visual viewport", () => {
  function viewport() {
    const target = new EventTarget();
    return { target: target as unknown as VisualViewport, resize: () => target.dispatchEvent(new Event("resize")) };
  }

  test("keeps the caret in view once resizing settles, and aligns the preview on the last line", () => {
    const host = splitHost();
    const vv = viewport();
    bindVisualViewport(host, vv.target);
    host.editor.lines = 9;
    host.state.cursor = { line: 9, col: 1 };
    host.editor.cursor = { line: 9, y: 100 };
    vv.resize();
    vi.advanceTimersByTime(VIEWPORT_SETTLE_DELAY_MS - 1);
    vv.resize();
    vi.advanceTimersByTime(VIEWPORT_SETTLE_DELAY_MS - 1);
    expect(host.editor.ensureCursorVisible).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(host.editor.ensureCursorVisible).toHaveBeenCalledTimes(1);
    // The last line is the preview's bottom (2000), less the caret's height.
    expect(host.previewEl.scrollTop).toBe(1900);
  });

  test("away from the last line only the caret is kept in view", () => {
    const host = splitHost();
    const vv = viewport();
    bindVisualViewport(host, vv.target);
    host.state.cursor = { line: 3, col: 1 };
    host.editor.cursor = { line: 3, y: 0 };
    vv.resize();
    vi.advanceTimersByTime(VIEWPORT_SETTLE_DELAY_MS);
    expect(host.editor.ensureCursorVisible).toHaveBeenCalledTimes(1);
    expect(host.previewEl.scrollTop).toBe(0);
  });

  test("without a visual viewport nothing is bound", () => {
    expect(() => bindVisualViewport(splitHost(), null)).not.toThrow();
  });
});
