import { vi, type Mock } from "vitest";
import { createInitialState } from "../../../web/src/app/state";
import type { Document } from "../../../web/src/app/types";
import type { EditorPoint, PreviewAnchor, PreviewHost } from "../../../web/src/preview";

/** Where the preview's frame starts on screen in the fake layouts, in px. */
export const FRAME_TOP = 100;

/**
 * Gives an element a fake layout inside the preview: its top `y` px below the start of
 * the preview's content, `height` px tall. Its screen top follows the preview's scroll.
 */
export function place(element: Element, preview: HTMLElement, y: number, height = 20): void {
  element.getBoundingClientRect = () => rect(FRAME_TOP + y - preview.scrollTop, height);
}

export function rect(top: number, height = 0): DOMRect {
  return { top, height, bottom: top + height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
}

/** A preview element at FRAME_TOP with the given content height and viewport height. */
export function fakePreview(scrollHeight = 2000, clientHeight = 400): HTMLElement {
  const preview = document.createElement("article");
  preview.id = "preview";
  preview.getBoundingClientRect = () => rect(FRAME_TOP, clientHeight);
  Object.defineProperty(preview, "scrollHeight", { configurable: true, get: () => scrollHeight });
  Object.defineProperty(preview, "clientHeight", { configurable: true, get: () => clientHeight });
  document.body.append(preview);
  return preview;
}

/** Anchors {line, endLine, y, height} laid out in `preview`. */
export function anchorsAt(preview: HTMLElement, blocks: readonly (readonly [number, number, number, number])[]): PreviewAnchor[] {
  return blocks.map(([line, endLine, y, height]) => {
    const element = document.createElement("div");
    preview.append(element);
    place(element, preview, y, height);
    return { line, endLine, element };
  });
}

/** An editor host stand-in whose readers are methods, as the real one's are. */
export function fakeEditor(lines = 50) {
  const editor = {
    lines,
    top: 0,
    cursor: null as EditorPoint | null,
    first: null as EditorPoint | null,
    lineCount: () => editor.lines,
    scrollTop: () => editor.top,
    cursorOffset: () => editor.cursor,
    firstVisible: () => editor.first,
    lineInfo: (n: number) => ({ from: (n - 1) * 10, to: (n - 1) * 10 + 9, text: "" }),
    scrollToRatio: vi.fn((ratio: number) => {
      editor.top = Math.round(ratio * 1000);
    }),
    ensureCursorVisible: vi.fn(),
    selectRange: vi.fn(),
    focus: vi.fn(),
  };
  return editor;
}

export function doc(fields: Partial<Document> = {}): Document {
  return {
    id: 1,
    name: "a.md",
    path: null,
    mode: "markdown",
    encoding: "utf-8",
    eol: "lf",
    text: "",
    savedText: "",
    viewMode: "split",
    auto: false,
    lossy: false,
    ...fields,
  } as Document;
}

export type FakeEditor = ReturnType<typeof fakeEditor>;

export interface FakeHost extends PreviewHost {
  editor: FakeEditor;
  prefs: Map<string, string>;
  toggleMode: Mock;
  renderText: Mock;
  renderMenubar: Mock;
}

/** A preview host with one open document (or none), a fake editor and a recording platform. */
export function fakeHost(document?: Document) {
  const state = createInitialState();
  if (document) {
    state.docs.push(document);
    state.activeId = document.id;
  }
  const prefs = new Map<string, string>();
  const host: FakeHost = {
    state,
    previewEl: fakePreview(),
    outlineEl: globalThis.document.createElement("aside"),
    registry: { transformHtml: (html: string) => html },
    editor: fakeEditor(),
    platform: {
      setPref: async (key: string, value: string) => {
        prefs.set(key, value);
      },
    },
    prefs,
    previewKey: null,
    previewAnchors: [],
    lineRanges: [],
    previewRenderTimer: null,
    outlineTimer: null,
    scrollSettleTimer: null,
    previewSyncFrame: null,
    previewToEditorFrame: null,
    pendingSync: null,
    lastEditorScrollTop: 0,
    scrollSource: null,
    toggleMode: vi.fn(),
    renderText: vi.fn(),
    renderMenubar: vi.fn(),
  };
  return host;
}
