// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { undoDepth } from "@codemirror/commands";
import {
  foldedRanges,
  foldEffect,
  language,
  LanguageDescription,
  LanguageSupport,
  StreamLanguage,
} from "@codemirror/language";
import {
  EditorHost,
  languageForFile,
  loadMarkdownSupport,
  markdownSupport,
  SEARCH_PHRASES,
  type EditorCursor,
  type EditorHooks,
} from "../../../web/src/editor";

let parent: HTMLElement;
let host: EditorHost;
let changes: string[];
let cursors: EditorCursor[];

function makeHost(hooks: Partial<EditorHooks> = {}): EditorHost {
  host?.destroy();
  host = new EditorHost(parent, {
    onChange: (text) => changes.push(text),
    onCursor: (cursor) => cursors.push(cursor),
    ...hooks,
  });
  // happy-dom's DOM selection does not follow CodeMirror's, and a focused view
  // reads it back; the host's state is what these tests check.
  vi.spyOn(host.view, "focus").mockImplementation(() => {});
  return host;
}

/** Types `text` at the caret as the user would: a user event, recorded by the history. */
function type(text: string): void {
  const view = host.view;
  view.dispatch(view.state.replaceSelection(text), { userEvent: "input.type" });
}

beforeEach(() => {
  document.body.replaceChildren();
  parent = document.createElement("div");
  document.body.append(parent);
  changes = [];
  cursors = [];
  makeHost();
});

afterEach(() => {
  host.destroy();
  vi.restoreAllMocks();
});

describe("setValue", () => {
  test("loading a document is no undo step, and undo does not reach the previous document", () => {
    host.setValue("first document");
    type(" edited");
    expect(undoDepth(host.view.state)).toBe(1);

    host.setValue("second");
    expect(undoDepth(host.view.state)).toBe(0);
    host.undo();
    expect(host.getValue()).toBe("second");

    host.setValue("first document edited");
    host.undo();
    expect(host.getValue()).toBe("first document edited");
  });

  test("replacing the shown document's text is the one undo step of a fresh history", () => {
    host.setValue("alpha beta");
    host.selectRange(10, 10);
    type("!");
    host.setValue("alpha gamma beta!", { undoable: true });
    expect(undoDepth(host.view.state)).toBe(1);
    host.undo();
    expect(host.getValue()).toBe("alpha beta!");
    // The typing before the replacement is history no more.
    host.undo();
    expect(host.getValue()).toBe("alpha beta!");
    host.redo();
    expect(host.getValue()).toBe("alpha gamma beta!");
  });

  test("a replacement keeps the caret on its text; a load puts it at the start", () => {
    host.setValue("one two three");
    host.selectRange(8, 8); // before "three"
    host.setValue("one 2 three", { undoable: true });
    expect(host.getValue().slice(host.view.state.selection.main.head)).toBe("three");
    host.setValue("other document");
    expect(host.view.state.selection.main.head).toBe(0);
  });

  test("reports the new text and caret like any change", () => {
    host.setValue("a\nbc");
    host.selectRange(4, 4);
    changes.length = 0;
    cursors.length = 0;
    host.setValue("xyz");
    expect(changes).toEqual(["xyz"]);
    expect(cursors).toEqual([{ line: 1, col: 1 }]);
  });

  test("even a replacement discards the folds of the previous text", () => {
    host.setValue("# A\ntext\n# B\nmore");
    host.view.dispatch({ effects: foldEffect.of({ from: 3, to: 8 }) });
    expect(foldedRanges(host.view.state).size).toBe(1);
    // The change lies after the fold, which mapping alone would keep.
    host.setValue("# A\ntext\n# B\nmore!", { undoable: true });
    expect(foldedRanges(host.view.state).size).toBe(0);
  });
});

describe("change reports", () => {
  test.for([
    { name: "a key in a line", start: "one\ntwo\nthree", change: { from: 5, insert: "x" }, expected: { from: 5, to: 6, removedTo: 5, lines: { from: 4, to: 8, text: "txwo" } } },
    { name: "a line break typed", start: "one\ntwo", change: { from: 2, insert: "\n" }, expected: { from: 2, to: 3, removedTo: 2, lines: { from: 0, to: 4, text: "on\ne" } } },
    { name: "lines joined", start: "one\ntwo\nthree", change: { from: 3, to: 8 }, expected: { from: 3, to: 3, removedTo: 8, lines: { from: 0, to: 8, text: "onethree" } } },
  ])("$name: the range before and after, and the whole lines that hold it", ({ start, change, expected }) => {
    const reports: unknown[] = [];
    makeHost({ onChange: (_text, range) => reports.push(range) });
    host.setValue(start);
    reports.length = 0;
    host.view.dispatch({ changes: change });
    expect(reports).toEqual([expected]);
  });
});

describe("caret reports", () => {
  test("moving the selection reports the head's 1-based line and UTF-16 column", () => {
    host.setValue("ab\n😀cd");
    cursors.length = 0;
    host.selectRange(0, 6); // head after "😀c"
    host.selectRange(1, 1);
    expect(cursors).toEqual([
      { line: 2, col: 4 },
      { line: 1, col: 2 },
    ]);
    expect(changes).toEqual(["ab\n😀cd"]);
  });
});

describe("search phrases", () => {
  test.for(["zh-CN", "en", "de", "fr"] as const)("%s: the panel speaks the language", (lang) => {
    host.setPhrases(SEARCH_PHRASES[lang]);
    host.openSearch();
    const panel = host.view.dom.querySelector(".cm-panels-top .cm-search");
    expect(panel).not.toBeNull();
    const field = panel!.querySelector<HTMLInputElement>("[main-field]");
    expect(field?.placeholder).toBe(SEARCH_PHRASES[lang].Find);
    const buttons = [...panel!.querySelectorAll("button")].map((b) => b.textContent);
    expect(buttons).toContain(SEARCH_PHRASES[lang]["replace all"]);
  });

  test("switching the language changes the phrases CodeMirror looks up", () => {
    host.setPhrases(SEARCH_PHRASES["zh-CN"]);
    expect(host.view.state.phrase("Go to line")).toBe("跳转至行");
    host.setPhrases(SEARCH_PHRASES.de);
    expect(host.view.state.phrase("Go to line")).toBe("Gehe zu Zeile");
    expect(host.view.state.phrase("replaced $ matches", 3)).toBe("3 Treffer ersetzt");
  });
});

describe("setDocLanguage", () => {
  function stubLanguage(name: string): LanguageSupport {
    return new LanguageSupport(
      StreamLanguage.define({
        name,
        token: (stream) => {
          stream.skipToEnd();
          return null;
        },
      }),
    );
  }

  /** Makes a file's language load only when the test says so. */
  function deferLoad(file: string): { description: LanguageDescription; finish: () => LanguageSupport } {
    const description = languageForFile(file)!;
    let resolve!: (support: LanguageSupport) => void;
    const support = stubLanguage(`stub-${description.name}`);
    vi.spyOn(description, "load").mockReturnValue(new Promise((r) => (resolve = r)));
    return { description, finish: () => (resolve(support), support) };
  }

  const shownLanguage = () => host.view.state.facet(language)?.name ?? null;

  test("a slow plain-file load that finishes after a switch back to Markdown is dropped", async () => {
    // Markdown support loads with the first Markdown document; here it is in already.
    await loadMarkdownSupport();
    const slow = deferLoad("slow.rb");
    const loading = host.setDocLanguage("plain", "slow.rb");
    const markdown = host.setDocLanguage("markdown", "notes.md");
    expect(host.view.state.facet(language)).toBe(markdownSupport()!.language);
    slow.finish();
    await Promise.all([loading, markdown]);
    expect(host.view.state.facet(language)).toBe(markdownSupport()!.language);
  });

  test("of two loads finishing out of order, the later call wins", async () => {
    const first = deferLoad("first.go");
    const second = deferLoad("second.lua");
    const a = host.setDocLanguage("plain", "first.go");
    const b = host.setDocLanguage("plain", "second.lua");
    const wanted = second.finish();
    await b;
    first.finish();
    await a;
    expect(shownLanguage()).toBe(wanted.language.name);
  });

  test("a file without a known language, and a failed load, leave no language", async () => {
    await host.setDocLanguage("markdown", "a.md");
    await host.setDocLanguage("plain", "notes.txt");
    expect(shownLanguage()).toBeNull();
    await host.setDocLanguage("markdown", "a.md");
    vi.spyOn(languageForFile("x.pl")!, "load").mockRejectedValue(new Error("chunk missing"));
    await host.setDocLanguage("plain", "x.pl");
    expect(shownLanguage()).toBeNull();
  });
});

describe("read-only state", () => {
  test("shows the hint as text, ignores inserts and takes no typing", () => {
    host.setValue("");
    host.setEditable(false, "<b>Create</b> a file");
    const shown = host.view.contentDOM.querySelector(".cm-placeholder");
    expect(shown?.textContent).toBe("<b>Create</b> a file");
    expect(shown?.querySelector("b")).toBeNull();
    expect(host.view.state.readOnly).toBe(true);
    expect(host.view.contentDOM.getAttribute("contenteditable")).toBe("false");

    host.insertText("x");
    host.wrapSelection("**", "**");
    host.insertSnippet("---", 3);
    expect(host.insertTextAt("y")).toBe(0);
    expect(host.getValue()).toBe("");
    expect(host.editable).toBe(false);
    expect(host.editableHint).toBe("<b>Create</b> a file");
  });

  test("editable again drops the hint", () => {
    host.setEditable(false, "hint");
    host.setEditable(true);
    expect(host.view.contentDOM.querySelector(".cm-placeholder")).toBeNull();
    expect(host.view.state.readOnly).toBe(false);
    host.insertText("x");
    expect(host.getValue()).toBe("x");
  });

  test("the same values again do not reconfigure", () => {
    host.setEditable(false, "hint");
    const spy = vi.spyOn(host.view, "dispatch");
    host.setEditable(false, "hint");
    expect(spy).not.toHaveBeenCalled();
    host.setEditable(false, "other hint");
    expect(spy).toHaveBeenCalledTimes(1);
  });
});

describe("paste", () => {
  function paste(data: Record<string, string>): ClipboardEvent {
    const clipboardData = new DataTransfer();
    for (const [type, value] of Object.entries(data)) clipboardData.setData(type, value);
    const event = new ClipboardEvent("paste", { clipboardData, bubbles: true, cancelable: true });
    host.view.contentDOM.dispatchEvent(event);
    return event;
  }

  test("a replacement from the hook takes the main selection's place as a paste", () => {
    const onPaste = vi.fn((text: string, html: string | null) => `[${text}|${html}]`);
    makeHost({ onPaste });
    host.setValue("a<sel>b");
    host.selectRange(1, 6);
    const dispatch = vi.spyOn(host.view, "dispatch");
    const event = paste({ "text/plain": "t", "text/html": "<i>t</i>" });
    expect(onPaste).toHaveBeenCalledWith("t", "<i>t</i>");
    expect(event.defaultPrevented).toBe(true);
    expect(host.getValue()).toBe("a[t|<i>t</i>]b");
    expect(host.view.state.selection.main.head).toBe(13);
    expect(dispatch.mock.calls.map(([spec]) => (spec as { userEvent?: string }).userEvent)).toEqual(["input.paste"]);
  });

  test("no text and no HTML (an image), or read-only, never reach the hook", () => {
    const onPaste = vi.fn(() => "never");
    makeHost({ onPaste });
    paste({ "image/png": "xx" });
    host.setEditable(false, "hint");
    paste({ "text/plain": "t" });
    expect(onPaste).not.toHaveBeenCalled();
  });

  test("missing HTML reaches the hook as null", () => {
    const onPaste = vi.fn(() => null);
    makeHost({ onPaste });
    paste({ "text/plain": "plain" });
    expect(onPaste).toHaveBeenCalledWith("plain", null);
  });
});

describe("scroll reports", () => {
  test("many scroll events in one frame give one report", async () => {
    const onScroll = vi.fn();
    makeHost({ onScroll });
    host.setValue("a\n".repeat(50));
    for (let i = 0; i < 5; i++) host.view.scrollDOM.dispatchEvent(new Event("scroll"));
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    expect(onScroll).toHaveBeenCalledTimes(1);
    expect(onScroll.mock.calls[0][0]).toBe(1);
  });
});

describe("word wrap", () => {
  test("wrapping off disables the hyphen layer and empties it", () => {
    const layer = host.view.dom.querySelector(".cm-wrap-hyphen-layer");
    expect(layer?.getAttribute("aria-hidden")).toBe("true");
    expect(host.overlay.isEnabled).toBe(true);
    expect(host.view.contentDOM.classList.contains("cm-lineWrapping")).toBe(true);
    layer!.append(document.createElement("span"));
    host.setWordWrap(false);
    expect(host.overlay.isEnabled).toBe(false);
    expect(layer!.childElementCount).toBe(0);
    expect(host.view.contentDOM.classList.contains("cm-lineWrapping")).toBe(false);
  });
});

describe("reading state", () => {
  test("lines, line info clamped to the document, and the selection", () => {
    host.setValue("one\ntwo\n\nfour");
    expect(host.lineCount()).toBe(4);
    expect(host.getLines()).toEqual(["one", "two", "", "four"]);
    expect(host.lineInfo(2)).toEqual({ from: 4, to: 7, text: "two" });
    expect(host.lineInfo(0)).toEqual({ from: 0, to: 3, text: "one" });
    expect(host.lineInfo(99)).toEqual({ from: 9, to: 13, text: "four" });
    host.selectRange(5, 10);
    expect(host.getSelection()).toBe("wo\n\nf");
  });

  test("deleteSelection deletes only a non-empty selection", () => {
    host.setValue("abcdef");
    host.selectRange(3, 3);
    host.deleteSelection();
    expect(host.getValue()).toBe("abcdef");
    host.selectRange(1, 4);
    host.deleteSelection();
    expect(host.getValue()).toBe("aef");
  });

  test("insertTextAt answers where the text starts; insertAtEnd puts the caret after it", () => {
    host.setValue("hello world");
    host.selectRange(6, 11);
    expect(host.insertTextAt("there")).toBe(6);
    expect(host.getValue()).toBe("hello there");
    host.selectRange(0, 0);
    host.insertAtEnd("!\n");
    expect(host.getValue()).toBe("hello there!\n");
    expect(host.view.state.selection.main.head).toBe(13);
  });
});
