// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import {
  bindTabbar,
  fitStatusbar,
  hideContextMenu,
  pageTitle,
  renderAll,
  renderPaneHandle,
  renderPanes,
  renderStatusbar,
  renderTabActions,
  renderTabbar,
  renderText,
  renderViewbar,
  setViewMode,
  textStats,
  textStatsSoon,
  TEXT_STATS_DEFER_CHARS,
  TEXT_STATS_DELAY_MS,
  toggleSplit,
  viewButtonPressed,
  zoomLabel,
  type UiCommandName,
} from "../../../web/src/ui";
import { doc, entryLabels, fakeApp, mountPage, setWindowWidth, type FakeApp } from "./fake-app";

const tabbar = () => document.getElementById("tabbar")!;
const tabs = () => [...tabbar().querySelectorAll<HTMLElement>(".qb-tab")];
const status = () => document.getElementById("statusbar")!;
const item = (id: string) => status().querySelector<HTMLElement>(`[data-sb="${id}"]`);

let app: FakeApp;

beforeEach(() => {
  mountPage();
  setUiLanguage("en");
  setWindowWidth(1200);
});

afterEach(() => {
  hideContextMenu();
  setUiLanguage("zh-CN");
  vi.restoreAllMocks();
});

describe("tab bar", () => {
  const COMMANDS: UiCommandName[] = ["activate", "closeDoc", "moveDoc", "newFile"];

  test("names are set as text; tooltips are the path, or the name without one", () => {
    const evil = '<img src=x onerror="window.pwned=1">.md';
    const docs = [doc({ name: evil }), doc({ name: "notes.md", path: "/home/u/notes.md", modified: true })];
    app = fakeApp(COMMANDS, docs);
    renderTabbar(tabbar(), app);
    expect(tabbar().querySelector("img")).toBeNull();
    expect(tabs().map((t) => [t.querySelector(".qb-tab-name")!.textContent, t.title, t.querySelector(".qb-tab-name")!.getAttribute("title")])).toEqual([
      [evil, evil, evil],
      ["notes.md", "/home/u/notes.md", "/home/u/notes.md"],
    ]);
    expect(tabs().map((t) => [t.classList.contains("qb-active"), t.classList.contains("qb-modified")])).toEqual([
      [true, false],
      [false, true],
    ]);
    expect(tabs()[0].querySelector<HTMLButtonElement>(".qb-tab-close")!.title).toBe("Close");
  });

  test("typing redraws the bar only when the modified dot appears or vanishes", () => {
    const d = doc({ text: "a" });
    app = fakeApp(COMMANDS, [d]);
    renderTabbar(tabbar(), app);
    const first = tabs()[0];
    d.text = "ab";
    renderTabbar(tabbar(), app);
    const modified = tabs()[0];
    expect(modified).not.toBe(first);
    expect(modified.classList.contains("qb-modified")).toBe(true);
    d.text = "abc";
    renderTabbar(tabbar(), app);
    expect(tabs()[0]).toBe(modified);
    d.text = "a";
    renderTabbar(tabbar(), app);
    expect(tabs()[0].classList.contains("qb-modified")).toBe(false);
  });

  test("a change of language redraws the bar", () => {
    app = fakeApp(COMMANDS, [doc()]);
    renderTabbar(tabbar(), app);
    setUiLanguage("de");
    renderTabbar(tabbar(), app);
    expect(tabs()[0].querySelector<HTMLButtonElement>(".qb-tab-close")!.title).toBe("Schließen");
  });

  test("a click activates; the close button closes without activating", () => {
    const docs = [doc(), doc()];
    app = fakeApp(COMMANDS, docs);
    renderTabbar(tabbar(), app);
    tabs()[1].click();
    tabs()[0].querySelector<HTMLButtonElement>(".qb-tab-close")!.click();
    expect(app.calls).toEqual([
      ["activate", docs[1].id],
      ["closeDoc", docs[0].id],
    ]);
  });

  function drag(type: string, target: Element, data: Record<string, string> = {}): DragEvent {
    const store = { ...data };
    const dataTransfer = {
      types: Object.keys(store),
      setData: (k: string, v: string) => {
        store[k] = v;
      },
      getData: (k: string) => store[k] ?? "",
      dropEffect: "none",
      effectAllowed: "all",
    };
    const event = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
    Object.defineProperty(event, "dataTransfer", { value: dataTransfer });
    target.dispatchEvent(event);
    return event;
  }

  test("dragging carries the id; dropping moves the document to the target's place", () => {
    const docs = [doc(), doc(), doc()];
    app = fakeApp(COMMANDS, docs);
    renderTabbar(tabbar(), app);
    const [first, , last] = tabs();
    const start = drag("dragstart", first);
    expect(start.dataTransfer!.getData("text/plain")).toBe(String(docs[0].id));
    expect(first.classList.contains("qb-dragging")).toBe(true);
    const over = drag("dragover", last, { "text/plain": String(docs[0].id) });
    expect(over.defaultPrevented).toBe(true);
    expect(over.dataTransfer!.dropEffect).toBe("move");
    expect(last.classList.contains("qb-drop-target")).toBe(true);
    drag("drop", last, { "text/plain": String(docs[0].id) });
    expect(app.calls).toEqual([["moveDoc", docs[0].id, 2]]);
    expect(tabbar().querySelector(".qb-dragging, .qb-drop-target")).toBeNull();
  });

  test("a drag without plain text is not accepted; leaving a tab removes its mark", () => {
    app = fakeApp(COMMANDS, [doc(), doc()]);
    renderTabbar(tabbar(), app);
    const target = tabs()[1];
    expect(drag("dragover", target, { Files: "" }).defaultPrevented).toBe(false);
    drag("dragover", target, { "text/plain": "1" });
    drag("dragleave", target);
    expect(target.classList.contains("qb-drop-target")).toBe(false);
  });

  test("a double click beside the tabs opens a document, on a tab it does not", () => {
    app = fakeApp(COMMANDS, [doc()]);
    bindTabbar(tabbar(), app);
    renderTabbar(tabbar(), app);
    tabs()[0].querySelector(".qb-tab-name")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    expect(app.calls).toEqual([]);
    tabbar().dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    expect(app.calls).toEqual([["newFile"]]);
  });

  test.for([
    { name: "overflowing tabs scroll sideways", scrollWidth: 900, deltaY: 60, scrolled: 60, prevented: true },
    { name: "tabs that fit leave the wheel alone", scrollWidth: 300, deltaY: 60, scrolled: 0, prevented: false },
    { name: "a sideways turn is left alone", scrollWidth: 900, deltaY: 0, scrolled: 0, prevented: false },
  ])("$name", ({ scrollWidth, deltaY, scrolled, prevented }) => {
    app = fakeApp(COMMANDS, [doc()]);
    const bar = tabbar();
    Object.defineProperty(bar, "scrollWidth", { configurable: true, value: scrollWidth });
    Object.defineProperty(bar, "clientWidth", { configurable: true, value: 300 });
    bindTabbar(bar, app);
    const wheel = new WheelEvent("wheel", { deltaY, deltaX: 30, cancelable: true });
    bar.dispatchEvent(wheel);
    expect([bar.scrollLeft, wheel.defaultPrevented]).toEqual([scrolled, prevented]);
  });

  test("the new-tab button", () => {
    app = fakeApp(COMMANDS);
    renderTabActions(document.getElementById("tab-actions")!, app);
    const button = document.querySelector<HTMLButtonElement>("#tab-actions button")!;
    expect([button.title, button.getAttribute("aria-label")]).toEqual(["New", "New"]);
    button.click();
    expect(app.calls).toEqual([["newFile"]]);
  });
});

describe("view bar, handle and panes", () => {
  test.for([
    { narrow: false, mode: "edit", pressed: ["edit"] },
    { narrow: false, mode: "split", pressed: ["edit"] },
    { narrow: false, mode: "preview", pressed: ["preview"] },
    { narrow: true, mode: "split", pressed: ["split"] },
    { narrow: true, mode: "edit", pressed: ["edit"] },
  ] as const)("narrow $narrow, mode $mode: $pressed pressed", ({ narrow, mode, pressed }) => {
    const modes = narrow ? ["edit", "split", "preview"] : ["edit", "preview"];
    expect(modes.filter((b) => viewButtonPressed(b as typeof mode, mode, narrow))).toEqual(pressed);
    app = fakeApp(["setViewMode"], [doc({ viewMode: mode })]);
    app.narrowMatches = narrow;
    renderViewbar(document.getElementById("viewbar")!, app);
    const buttons = [...document.querySelectorAll<HTMLButtonElement>("#viewbar button")];
    expect(buttons.map((b) => b.dataset.mode)).toEqual(modes);
    expect(buttons.filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.dataset.mode)).toEqual(pressed);
  });

  test("a plain-text document's preview button says the pane shows the raw text", () => {
    app = fakeApp(["setViewMode"], [doc({ mode: "plain" })]);
    renderViewbar(document.getElementById("viewbar")!, app);
    const preview = document.querySelector<HTMLButtonElement>('#viewbar [data-mode="preview"]')!;
    expect(preview.title).toBe("Preview · Plain text file — the pane only shows the raw text");
    preview.click();
    expect(app.calls).toEqual([["setViewMode", "preview"]]);
  });

  test("without a document the view bar shows Edit pressed", () => {
    app = fakeApp();
    renderViewbar(document.getElementById("viewbar")!, app);
    expect(document.querySelector('#viewbar [aria-pressed="true"]')!.textContent).toBe("Edit");
  });

  test.for([
    { mode: "split", label: "Hide preview", expanded: "true" },
    { mode: "edit", label: "Show preview", expanded: "false" },
  ] as const)("the handle in $mode", ({ mode, label, expanded }) => {
    app = fakeApp(["toggleSplit"], [doc({ viewMode: mode })]);
    renderPaneHandle(document.getElementById("pane-handle")!, app);
    const button = document.querySelector<HTMLButtonElement>("#pane-handle button")!;
    expect([button.title, button.getAttribute("aria-label"), button.getAttribute("aria-expanded")]).toEqual([label, label, expanded]);
    button.click();
    expect(app.calls).toEqual([["toggleSplit"]]);
  });

  test.for([
    { from: "split", to: "edit" },
    { from: "edit", to: "split" },
    { from: "preview", to: "split" },
  ] as const)("toggleSplit from $from goes to $to", ({ from, to }) => {
    const d = doc({ viewMode: from });
    app = fakeApp([], [d]);
    toggleSplit(app);
    expect(d.viewMode).toBe(to);
    expect(document.getElementById("panes")!.dataset.view).toBe(to);
  });

  test("setViewMode without a document, or to the mode in force, draws nothing", () => {
    app = fakeApp();
    const renderPanesSpy = vi.fn();
    Object.assign(app, { renderPanes: renderPanesSpy });
    setViewMode(app, "preview");
    const d = doc({ viewMode: "split" });
    app.state.docs = [d];
    app.state.activeId = d.id;
    setViewMode(app, "split");
    expect(renderPanesSpy).not.toHaveBeenCalled();
    setViewMode(app, "preview");
    expect(renderPanesSpy).toHaveBeenCalledTimes(1);
  });

  test.for([
    { mode: "edit", inert: true, flushed: 0 },
    { mode: "split", inert: false, flushed: 1 },
    { mode: "preview", inert: false, flushed: 1 },
  ] as const)("renderPanes in $mode", ({ mode, inert, flushed }) => {
    app = fakeApp([], [doc({ viewMode: mode })]);
    const flush = vi.fn();
    Object.assign(app, { flushPreviewRender: flush });
    renderPanes(app);
    expect(document.getElementById("panes")!.dataset.view).toBe(mode);
    const pane = document.querySelector(".qb-pane-preview")!;
    expect(pane.hasAttribute("inert")).toBe(inert);
    expect(flush).toHaveBeenCalledTimes(flushed);
  });
});

describe("status bar", () => {
  const ids = () => [...status().children].map((el) => (el as HTMLElement).dataset.sb ?? "|");

  test("without a document: Ready, then the right-hand items", () => {
    app = fakeApp();
    renderStatusbar(status(), app);
    expect(ids()).toEqual(["ready", "|", "zoom", "mcp", "lan", "platform", "auto", "lang"]);
    expect(item("ready")!.textContent).toBe("Ready");
  });

  test("with a document, in order, with spell checking on", () => {
    app = fakeApp([], [doc({ mode: "plain", name: "main.py", text: "print(1)\n" })]);
    app.state.spell.enabled = true;
    app.state.lang = "en";
    app.state.cursor = { line: 2, col: 1 };
    renderStatusbar(status(), app);
    expect(ids()).toEqual(["mode", "hilang", "encoding", "eol", "cursor", "stats", "|", "zoom", "mcp", "lan", "platform", "spell", "auto", "lang"]);
    expect(
      ["mode", "hilang", "encoding", "eol", "cursor", "stats", "zoom", "lan", "platform", "spell", "auto", "lang"].map((id) => item(id)!.textContent),
    ).toEqual(["Plain Text", "Lang Python", "UTF-8", "LF", "Ln 2, Col 1", "Lines 2  Words 2  Chars 9", "100%", "LAN off", "desktop", "Spell check", "Auto Save", "EN"]);
    expect([item("encoding")!.title, item("eol")!.title, item("lang")!.title]).toEqual(["Encoding", "End of line", "Language"]);
  });

  test("a Markdown document has no highlighting item; a plain one only for a known language", () => {
    for (const [d, shown] of [
      [doc({ mode: "markdown", name: "x.py" }), false],
      [doc({ mode: "plain", name: "notes.txt" }), false],
    ] as const) {
      app = fakeApp([], [d]);
      renderStatusbar(status(), app);
      expect(!!item("hilang")).toBe(shown);
    }
  });

  test("a malicious file name never becomes markup in the status bar", () => {
    app = fakeApp([], [doc({ mode: "plain", name: "<img src=x onerror=alert(1)>.py" })]);
    renderStatusbar(status(), app);
    expect(status().querySelector("img")).toBeNull();
  });

  test.for([
    { px: 16, label: "100%" },
    { px: 20, label: "125%" },
    { px: 10, label: "63%" },
    { px: 32, label: "200%" },
  ])("zoom at $px px reads $label", ({ px, label }) => {
    expect(zoomLabel(px)).toBe(label);
  });

  test("the zoom item resets the zoom; its tooltip names both", () => {
    app = fakeApp(["resetZoom"]);
    renderStatusbar(status(), app);
    expect(item("zoom")!.title).toBe("Zoom · Reset Zoom");
    item("zoom")!.click();
    expect(app.calls).toEqual([["resetZoom"]]);
  });

  test("MCP and LAN while running show their ports", () => {
    app = fakeApp(["openLanPairing", "startMcp"]);
    app.state.mcp = { supported: true, running: true, endpoint: "http://127.0.0.1:47124/mcp/" + "a".repeat(32) };
    app.state.lan = { ...app.state.lan, running: true, port: 47200 };
    renderStatusbar(status(), app);
    expect([item("mcp")!.textContent, item("lan")!.textContent]).toEqual(["MCP :47124", "LAN :47200"]);
    expect(item("mcp")!.dataset.endpoint).toBe(app.state.mcp.endpoint);
    item("lan")!.click();
    expect(app.calls).toEqual([["openLanPairing"]]);
  });

  test("the stopped endpoints start on a click", () => {
    app = fakeApp(["startLanInbox"]);
    app.state.mcp = { supported: true, running: false, endpoint: null };
    const startMcp = vi.fn(async () => {});
    Object.assign(app, { startMcp });
    renderStatusbar(status(), app);
    expect([item("mcp")!.textContent, item("lan")!.textContent]).toEqual(["MCP off", "LAN off"]);
    item("mcp")!.click();
    item("lan")!.click();
    expect(startMcp).toHaveBeenCalledTimes(1);
    expect(app.calls).toEqual([["startLanInbox"]]);
  });

  test("after an auto-save the item shows its local time", () => {
    app = fakeApp();
    app.state.lastAutoSaveAt = new Date(2026, 2, 5, 9, 7, 2).getTime();
    renderStatusbar(status(), app);
    expect(item("auto")!.textContent).toBe("Auto-saved 09:07");
    expect(item("auto")!.title).toBe("Auto Save");
  });

  function openMenu(id: string): HTMLElement {
    vi.spyOn(item(id)!, "getBoundingClientRect").mockReturnValue({ left: 300, top: 580, width: 40, height: 20 } as DOMRect);
    item(id)!.click();
    return document.querySelector(".qb-context-menu")!;
  }

  test("the encoding menu: five encodings with the current checked, then reopening, disabled without a path", () => {
    app = fakeApp(["setEncoding", "reopenWithEncoding"], [doc({ encoding: "gb18030" })]);
    renderStatusbar(status(), app);
    expect(item("encoding")!.getAttribute("aria-haspopup")).toBe("menu");
    const menu = openMenu("encoding");
    expect(entryLabels(menu)).toEqual([
      "UTF-8", "UTF-8 BOM", "UTF-16 LE", "UTF-16 BE", "GB18030", "—",
      "Reopen with UTF-8", "Reopen with UTF-8 BOM", "Reopen with UTF-16 LE", "Reopen with UTF-16 BE", "Reopen with GB18030",
    ]);
    const buttons = [...menu.querySelectorAll<HTMLButtonElement>("button")];
    expect(buttons.filter((b) => b.getAttribute("aria-checked") === "true").map((b) => b.textContent)).toEqual(["GB18030"]);
    expect(buttons.slice(5).every((b) => b.disabled)).toBe(true);
    buttons[2].click();
    expect(app.calls).toEqual([["setEncoding", "utf-16le"]]);
  });

  test("with a path the document can be reopened in another encoding", () => {
    app = fakeApp(["setEncoding", "reopenWithEncoding"], [doc({ path: "/tmp/a.txt" })]);
    renderStatusbar(status(), app);
    [...openMenu("encoding").querySelectorAll<HTMLButtonElement>("button")].at(-1)!.click();
    expect(app.calls).toEqual([["reopenWithEncoding", "gb18030"]]);
  });

  test("the line-ending and language menus", () => {
    app = fakeApp(["setEol", "setLanguage"], [doc({ eol: "crlf" })]);
    renderStatusbar(status(), app);
    const eol = openMenu("eol");
    expect(entryLabels(eol)).toEqual(["LF", "CRLF"]);
    expect(eol.querySelector('[aria-checked="true"]')!.textContent).toBe("CRLF");
    eol.querySelector<HTMLButtonElement>("button")!.click();
    const lang = openMenu("lang");
    expect(entryLabels(lang)).toEqual(["中文", "English", "Deutsch", "Français"]);
    lang.querySelectorAll<HTMLButtonElement>("button")[2].click();
    expect(app.calls).toEqual([
      ["setEol", "lf"],
      ["setLanguage", "de"],
    ]);
  });

  test("the spell and auto-save menus", () => {
    app = fakeApp(["toggleSpellCheck", "openAutoSaveInterval"], [doc()]);
    app.state.spell.enabled = true;
    renderStatusbar(status(), app);
    const spell = openMenu("spell");
    expect(entryLabels(spell)).toEqual(["Spell check", "Auto-correct document"]);
    expect(spell.querySelector("button")!.getAttribute("aria-checked")).toBe("true");
    expect(spell.querySelectorAll("button")[1].disabled).toBe(true);
    const auto = openMenu("auto");
    expect(entryLabels(auto)).toEqual(["Auto Save", "Auto-save interval…"]);
    expect(auto.querySelector("button")!.getAttribute("aria-checked")).toBe("true");
    auto.querySelectorAll("button")[1].click();
    expect(app.calls).toEqual([["openAutoSaveInterval"]]);
  });

  test("the context menu opens at the item's top left corner", () => {
    app = fakeApp(["setEol"], [doc()]);
    renderStatusbar(status(), app);
    const menu = openMenu("eol");
    expect(menu.style.left).toBe("300px");
  });

  // No layout here: each shown item is as wide as its text at 7 px a character plus 12.
  function layOut(bar: HTMLElement, width: number): void {
    const shown = () => [...bar.children].filter((el) => !(el as HTMLElement).hidden) as HTMLElement[];
    Object.defineProperty(bar, "clientWidth", { configurable: true, get: () => width });
    Object.defineProperty(bar, "scrollWidth", {
      configurable: true,
      get: () => Math.max(width, shown().reduce((sum, el) => sum + (el.dataset.sb ? (el.textContent ?? "").length * 7 + 12 : 0), 0)),
    });
  }
  const hiddenIds = () => [...status().querySelectorAll<HTMLElement>("[data-sb]")].filter((el) => el.hidden).map((el) => el.dataset.sb);

  test.for([
    { name: "room for all", width: 1200, hidden: [] },
    { name: "a little short", width: 760, hidden: ["platform", "auto"] },
    { name: "short", width: 450, hidden: ["platform", "auto", "zoom", "lan", "spell", "mcp"] },
    { name: "far too short", width: 100, hidden: ["platform", "auto", "zoom", "lan", "spell", "mcp", "lang", "mode", "eol"] },
  ])("a bar $name gives way in order, the document's place and counts last of all", ({ width, hidden }) => {
    app = fakeApp([], [doc({ text: "one two\nthree" })]);
    app.state.spell.enabled = true;
    renderStatusbar(status(), app);
    layOut(status(), width);
    fitStatusbar(status());
    expect(hiddenIds()).toEqual(hidden.length ? ["mode", "eol", "zoom", "mcp", "lan", "platform", "spell", "auto", "lang"].filter((id) => hidden.includes(id)) : []);
    for (const kept of ["encoding", "cursor", "stats"]) expect(item(kept)!.hidden).toBe(false);
  });

  test("items that gave way come back once there is room again", () => {
    app = fakeApp([], [doc()]);
    renderStatusbar(status(), app);
    layOut(status(), 300);
    fitStatusbar(status());
    expect(hiddenIds().length).toBeGreaterThan(0);
    layOut(status(), 1200);
    fitStatusbar(status());
    expect(hiddenIds()).toEqual([]);
  });
});

describe("textStats", () => {
  test.for([
    { name: "an empty text", text: "", stats: { lines: 0, chars: 0, words: 0 } },
    { name: "one letter", text: "a", stats: { lines: 1, chars: 1, words: 1 } },
    { name: "a Latin word and two ideographs", text: "hello 世界", stats: { lines: 1, chars: 8, words: 3 } },
    { name: "an emoji", text: "😀", stats: { lines: 1, chars: 1, words: 0 } },
    { name: "a final line feed", text: "a\n", stats: { lines: 2, chars: 2, words: 1 } },
    { name: "apostrophes and underscores", text: "don't snake_case", stats: { lines: 1, chars: 16, words: 2 } },
    { name: "accents, Greek and Cyrillic", text: "café λόγος слово", stats: { lines: 1, chars: 16, words: 3 } },
    { name: "kana and half-width katakana", text: "かなｶﾅ", stats: { lines: 1, chars: 4, words: 4 } },
    { name: "punctuation between words", text: "a-b,c", stats: { lines: 1, chars: 5, words: 3 } },
    { name: "lone surrogates count as characters", text: "\ud800a\udc00", stats: { lines: 1, chars: 3, words: 1 } },
    { name: "an emoji ends a word", text: "ab😀cd", stats: { lines: 1, chars: 5, words: 2 } },
  ])("$name", ({ text, stats }) => {
    expect(textStats(text)).toEqual(stats);
  });

  test("a long text is counted once typing pauses, then the status bar is drawn again", () => {
    vi.useFakeTimers();
    try {
      const short = "one two";
      expect(textStatsSoon(short, () => {})).toEqual({ lines: 1, chars: 7, words: 2 });
      const long = "word ".repeat(TEXT_STATS_DEFER_CHARS / 5 + 1);
      const redraw = vi.fn();
      expect(textStatsSoon(long, redraw)).toEqual({ lines: 1, chars: 7, words: 2 });
      expect(textStatsSoon(long + "x", redraw).words).toBe(2);
      vi.advanceTimersByTime(TEXT_STATS_DELAY_MS);
      expect(redraw).toHaveBeenCalledTimes(1);
      expect(textStatsSoon(long + "x", redraw)).toEqual(textStats(long + "x"));
      expect(textStats(long + "x").words).toBe(TEXT_STATS_DEFER_CHARS / 5 + 2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("title and text state", () => {
  test.for([
    { name: "no document", d: null, title: "Quillbook" },
    { name: "a saved document", d: { name: "a.md" }, title: "a.md · Quillbook" },
    { name: "a modified one", d: { name: "a.md", modified: true }, title: "a.md * · Quillbook" },
  ])("title with $name", ({ d, title }) => {
    expect(pageTitle(d ? doc(d) : null)).toBe(title);
  });

  test("renderText without a document: read-only editor with its hint, title Quillbook", () => {
    app = fakeApp();
    const setEditable = vi.fn();
    const scheduled = vi.fn();
    Object.assign(app, { editor: { setEditable }, scheduleSessionSave: scheduled, schedulePreviewRender: scheduled });
    document.title = "x";
    renderText(app);
    expect(setEditable).toHaveBeenCalledWith(false, "Create or open a file to start editing");
    expect(document.title).toBe("Quillbook");
    expect(scheduled).toHaveBeenCalledTimes(2);
    expect(item("ready")).not.toBeNull();
  });

  test("renderText with a document: editable, the title set as text", () => {
    app = fakeApp([], [doc({ name: "</title><script>x</script>", modified: true })]);
    const setEditable = vi.fn();
    Object.assign(app, { editor: { setEditable } });
    renderText(app);
    expect(setEditable).toHaveBeenCalledWith(true, "");
    expect(document.title).toBe("</title><script>x</script> * · Quillbook");
    expect(document.head.querySelector("script")).toBeNull();
  });

  test.for([
    { outline: true, narrow: false, hidden: false },
    { outline: true, narrow: true, hidden: true },
    { outline: false, narrow: false, hidden: true },
  ])("outline $outline, narrow $narrow: column hidden $hidden", ({ outline, narrow, hidden }) => {
    app = fakeApp([], [doc()]);
    app.state.outline = outline;
    app.narrowMatches = narrow;
    renderText(app);
    expect(document.getElementById("outline")!.hidden).toBe(hidden);
  });

  test("renderAll draws every bar", () => {
    app = fakeApp(["newFile"], [doc()]);
    renderAll(app);
    for (const id of ["menubar", "toolbar", "tabbar", "tab-actions", "viewbar", "pane-handle", "statusbar"]) {
      expect(document.getElementById(id)!.childElementCount, id).toBeGreaterThan(0);
    }
  });
});
