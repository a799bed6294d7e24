// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import { logEntries } from "../../../web/src/shell/log";
import {
  edgeShift,
  nextTheme,
  renderMenubar,
  renderMenuItems,
  shortTopLabel,
  showContextMenu,
  hideContextMenu,
  handleEditorContextMenu,
  fitMenubar,
  visibleMenuItems,
  type MenuEntry,
  type UiCommandName,
} from "../../../web/src/ui";
import { doc, entryLabels, fakeApp, mountPage, setWindowWidth, type FakeApp } from "./fake-app";

const bar = () => document.getElementById("menubar")!;
const topButton = (n: number) => bar().querySelectorAll<HTMLButtonElement>(".qb-menu-button")[n];
const dropdown = (n: number) => bar().querySelectorAll<HTMLElement>(".qb-menu-dropdown")[n];
const FILE = 0, EDIT = 1, VIEW = 2, TOOLS = 3, HELP = 4;

function itemByLabel(root: Element, label: string): HTMLButtonElement {
  const found = [...root.querySelectorAll<HTMLButtonElement>(".qb-menu-item")].find(
    (b) => b.querySelector(".qb-menu-label")?.textContent === label,
  );
  if (!found) throw new Error(`no item "${label}"`);
  return found;
}

function submenu(root: Element, label: string): HTMLElement {
  return itemByLabel(root, label).nextElementSibling as HTMLElement;
}

/** Every method the menus name, so that no entry is disabled for lack of one. */
const ALL: UiCommandName[] = [
  "newFile", "newFromClipboard", "openFile", "importPdf", "openRecent", "clearRecent", "save", "saveAs", "saveAll",
  "exportDocx", "exportPdf", "printDocument", "closeDoc", "closeAll", "quit", "undo", "redo", "cut", "copy", "paste",
  "selectAll", "openSearch", "openGotoLine", "insertDateTime", "setViewMode", "toggleOutline", "toggleMode",
  "toggleWordWrap", "togglePreviewBreaks", "zoomIn", "zoomOut", "resetZoom", "setFont", "setCjkFont", "setTheme",
  "toggleTheme", "openEditorBackground", "setLanguage",
];

let app: FakeApp;

beforeEach(() => {
  mountPage();
  setUiLanguage("en");
  setWindowWidth(1200);
  app = fakeApp(ALL, [doc()]);
});

afterEach(() => {
  hideContextMenu();
  setUiLanguage("zh-CN");
  vi.restoreAllMocks();
});

describe("visibleMenuItems", () => {
  const a = { key: "a" };
  const b = { key: "b" };
  const gone = { key: "gone", hidden: true };
  const emptySub = { key: "sub", children: [gone, "sep" as const] };
  test.for([
    { name: "leading separator", items: ["sep", a], want: ["a"] },
    { name: "trailing separator", items: [a, "sep"], want: ["a"] },
    { name: "double separator", items: [a, "sep", "sep", b], want: ["a", "sep", "b"] },
    { name: "hidden item between separators", items: [a, "sep", gone, "sep", b], want: ["a", "sep", "b"] },
    { name: "a sub-menu with nothing visible", items: [a, "sep", emptySub, "sep", b], want: ["a", "sep", "b"] },
    { name: "only hidden things", items: ["sep", gone, "sep"], want: [] },
  ] as { name: string; items: MenuEntry[]; want: string[] }[])("drops $name", ({ items, want }) => {
    expect(visibleMenuItems(items, app).map((e) => (e === "sep" ? "sep" : e.key))).toEqual(want);
  });

  test("a hidden test on the App is asked each time", () => {
    const item = { key: "x", hidden: (x: FakeApp) => x.narrowMatches } as MenuEntry;
    expect(visibleMenuItems([item], app)).toHaveLength(1);
    app.narrowMatches = true;
    expect(visibleMenuItems([item], app)).toHaveLength(0);
  });
});

describe("the menu bar", () => {
  test("shows the five menus, a spacer and the theme toggle, in this order", () => {
    renderMenubar(bar(), app);
    expect([...bar().querySelectorAll(".qb-menu-button")].map((b) => b.textContent)).toEqual([
      "File(F)", "Edit(E)", "View(V)", "Tools(T)", "Help(H)",
    ]);
    expect([...bar().children].map((c) => c.className)).toEqual([
      "qb-menu", "qb-menu", "qb-menu", "qb-menu", "qb-menu", "qb-menubar-spacer", "qb-menubar-tool qb-theme-toggle",
    ]);
  });

  test("File: without recent files, with the quit entry", () => {
    renderMenubar(bar(), app);
    expect(entryLabels(dropdown(FILE))).toEqual([
      "New", "New from clipboard", "Open…", "Import PDF…", "—", "Save", "Save As…", "Save All", "—",
      "Export / Print", "—", "Close", "Close All", "—", "Exit",
    ]);
    expect(itemByLabel(dropdown(FILE), "New").querySelector(".qb-menu-shortcut")?.textContent).toBe("Ctrl+N");
    expect(itemByLabel(dropdown(FILE), "Import PDF…").title).toBe("Extracts the text of a PDF into a new Markdown document");
  });

  test("File: the recent files come newest first under a disabled heading, names as text", () => {
    app.state.recent = [
      { path: "/home/u/<img src=x onerror=alert(1)>.md", name: "<img src=x onerror=alert(1)>.md" },
      { path: "/home/u/menu.file", name: "menu.file" },
    ];
    renderMenubar(bar(), app);
    const labels = entryLabels(dropdown(FILE));
    expect(labels.slice(4, 10)).toEqual([
      "—", "Recent files", "<img src=x onerror=alert(1)>.md", "File(F)", "Clear recent files", "—",
    ]);
    expect(dropdown(FILE).querySelector("img")).toBeNull();
    const heading = itemByLabel(dropdown(FILE), "Recent files");
    expect(heading.disabled).toBe(true);
    expect(heading.classList.contains("qb-menu-heading")).toBe(true);
    const entry = itemByLabel(dropdown(FILE), "File(F)");
    expect(entry.title).toBe("/home/u/menu.file");
    entry.click();
    expect(app.calls).toContainEqual(["openRecent", "/home/u/menu.file"]);
  });

  test("File: no quit entry, and no separator left before it, when the App cannot quit", () => {
    app.canQuit = () => false;
    renderMenubar(bar(), app);
    expect(entryLabels(dropdown(FILE)).slice(-3)).toEqual(["—", "Close", "Close All"]);
  });

  test.for([
    { name: "no document", docs: false, methods: true, disabled: true },
    { name: "the export not built", docs: true, methods: false, disabled: true },
    { name: "a document and the export", docs: true, methods: true, disabled: false },
  ])("Export as Word with $name: disabled $disabled", ({ docs, methods, disabled }) => {
    app = fakeApp(methods ? ALL : ALL.filter((m) => m !== "exportDocx"), docs ? [doc()] : []);
    renderMenubar(bar(), app);
    expect(itemByLabel(submenu(dropdown(FILE), "Export / Print"), "Export as Word…").disabled).toBe(disabled);
  });

  test.for([
    { name: "a platform that prints", canPrint: true, docs: true, exportPdf: false, print: false },
    { name: "no document", canPrint: true, docs: false, exportPdf: true, print: false },
    { name: "a platform that cannot print", canPrint: false, docs: true, exportPdf: true, print: true },
  ])("Export as PDF and Print with $name", ({ canPrint, docs, exportPdf, print }) => {
    app = fakeApp(ALL, docs ? [doc()] : []);
    app.state.canPrint = canPrint;
    renderMenubar(bar(), app);
    const exportMenu = submenu(dropdown(FILE), "Export / Print");
    expect(itemByLabel(exportMenu, "Export as PDF…").disabled).toBe(exportPdf);
    const printItem = itemByLabel(exportMenu, "Print…");
    expect(printItem.disabled).toBe(print);
    expect(printItem.title).toContain("“Print to File (PDF)”");
  });

  test("Edit lists the editing commands with their shortcut labels", () => {
    renderMenubar(bar(), app);
    const shortcuts = [...dropdown(EDIT).querySelectorAll(".qb-menu-item")].map(
      (b) => `${b.querySelector(".qb-menu-label")?.textContent}=${b.querySelector(".qb-menu-shortcut")?.textContent ?? ""}`,
    );
    expect(shortcuts).toEqual([
      "Undo=Ctrl+Z", "Redo=Ctrl+Y", "Cut=Ctrl+X", "Copy=Ctrl+C", "Paste=Ctrl+V", "Select All=Ctrl+A",
      "Find…=Ctrl+F", "Replace…=Ctrl+H", "Go to Line…=Ctrl+G", "Insert Time/Date=F5",
    ]);
  });

  test("View: check marks follow the state, the outline entry goes in the narrow layout", () => {
    app.state.editor.wrap = false;
    app.state.previewBreaks = true;
    app.state.outline = true;
    app.state.theme = "auto";
    app.state.editor.cjkFont = "kai";
    renderMenubar(bar(), app);
    const view = dropdown(VIEW);
    const checked = (label: string, root: Element = view) => itemByLabel(root, label).getAttribute("aria-checked");
    expect(checked("Word Wrap")).toBe("false");
    expect(checked("Enter as Line Break")).toBe("true");
    expect(checked("Show outline")).toBe("true");
    const themes = submenu(view, "Theme");
    expect(entryLabels(themes)).toEqual(["System", "Pi Light", "Default (Paper)", "Monokai Dark", "Atom One Dark", "—", "Editor Background…"]);
    expect([...themes.querySelectorAll(".qb-checked .qb-menu-label")].map((l) => l.textContent)).toEqual(["System"]);
    const fonts = submenu(view, "Font");
    expect(entryLabels(fonts)[0]).toBe("Code Font");
    expect(itemByLabel(fonts, "Code Font").disabled).toBe(true);
    expect([...fonts.querySelectorAll(".qb-checked .qb-menu-label")].map((l) => l.textContent)).toEqual([
      "System Mono", "Kai / Regular Script",
    ]);
    expect(itemByLabel(fonts, "System Default").title).toBe("Names no Chinese font; the system picks one");

    app.narrowMatches = true;
    renderMenubar(bar(), app);
    expect(entryLabels(dropdown(VIEW)).slice(0, 5)).toEqual(["Edit", "Split", "Preview", "—", "Switch Markdown / plain text"]);
  });

  test("Tools: entries of features not built yet are there, drawn disabled", () => {
    app = fakeApp([], [doc()]);
    app.state.clipboardMinChars = 20;
    renderMenubar(bar(), app);
    const tools = dropdown(TOOLS);
    expect(entryLabels(tools)).toEqual([
      "Insert Formula", "—", "Diagram", "Spell check", "Auto-correct document", "—", "Auto Save",
      "Auto-save interval…", "—", "AI capture", "LAN", "MCP", "Share", "System", "Language",
    ]);
    expect(itemByLabel(tools, "Insert Formula").disabled).toBe(true);
    const capture = submenu(tools, "AI capture");
    expect(itemByLabel(capture, "Ignore under 20 characters (default)").getAttribute("aria-checked")).toBe("true");
    expect(entryLabels(submenu(tools, "Share"))).toEqual(["Copy as plain text", "Copy as Markdown"]);
    expect(entryLabels(submenu(tools, "Language"))).toEqual(["中文", "English", "Deutsch", "Français"]);
  });

  test("Tools > Share lists the system sheet and each chat application", () => {
    app.state.share = { osSheet: true, targets: [{ id: "/usr/bin/chat", label: "Chat <b>x</b>" }] };
    renderMenubar(bar(), app);
    expect(entryLabels(submenu(dropdown(TOOLS), "Share"))).toEqual([
      "Share…", "Share to Chat <b>x</b>", "Copy as plain text", "Copy as Markdown",
    ]);
    expect(dropdown(TOOLS).querySelector("b")).toBeNull();
  });

  test("Help starts with Getting started… and ends with the run log", () => {
    renderMenubar(bar(), app);
    expect(entryLabels(dropdown(HELP))).toEqual([
      "Getting started…", "Markdown tutorial…", "Privacy Policy", "About", "Clipboard diagnostics…", "Run log…",
    ]);
  });

  test("a top button opens its menu, another one switches, the same one closes", () => {
    renderMenubar(bar(), app);
    const open = () => [...bar().querySelectorAll(".qb-menu.qb-open")].map((m) => (m as HTMLElement).dataset.menu);
    topButton(EDIT).click();
    expect(open()).toEqual(["menu.edit"]);
    topButton(FILE).click();
    expect(open()).toEqual(["menu.file"]);
    expect(topButton(FILE).getAttribute("aria-expanded")).toBe("true");
    topButton(FILE).click();
    expect(open()).toEqual([]);
  });

  test("a drop-down is filled again when it opens, so it shows the state of that moment", () => {
    renderMenubar(bar(), app);
    app.state.editor.wrap = false;
    topButton(VIEW).click();
    expect(itemByLabel(dropdown(VIEW), "Word Wrap").getAttribute("aria-checked")).toBe("false");
  });

  test("a leaf closes the menus, logs its key and runs", () => {
    renderMenubar(bar(), app);
    topButton(VIEW).click();
    itemByLabel(dropdown(VIEW), "Preview").click();
    expect(bar().querySelector(".qb-open")).toBeNull();
    expect(app.calls).toEqual([["setViewMode", "preview"]]);
    expect(logEntries().at(-1)).toMatchObject({ level: "action", scope: "menu", message: "view.preview" });
  });

  test("Close closes the active tab", () => {
    renderMenubar(bar(), app);
    itemByLabel(dropdown(FILE), "Close").click();
    expect(app.calls).toEqual([["closeDoc", app.state.activeId]]);
  });

  test("a disabled entry does nothing", () => {
    app = fakeApp([], [doc()]);
    renderMenubar(bar(), app);
    topButton(FILE).click();
    itemByLabel(dropdown(FILE), "New").click();
    expect(app.calls).toEqual([]);
    expect(bar().querySelector(".qb-menu.qb-open")).not.toBeNull();
  });

  test("one sub-menu open at a time in a drop-down; its button closes it again", () => {
    renderMenubar(bar(), app);
    topButton(VIEW).click();
    const zoom = itemByLabel(dropdown(VIEW), "Zoom");
    const font = itemByLabel(dropdown(VIEW), "Font");
    zoom.click();
    font.click();
    const openSubs = () =>
      [...dropdown(VIEW).querySelectorAll(".qb-submenu.qb-open")].map((s) => s.firstElementChild!.querySelector(".qb-menu-label")!.textContent);
    expect(openSubs()).toEqual(["Font"]);
    font.click();
    expect(openSubs()).toEqual([]);
    expect(bar().querySelector(".qb-menu.qb-open")).not.toBeNull();
  });

  test.for([
    { name: "a press outside", close: () => document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })) },
    { name: "Escape", close: () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })) },
    { name: "the window losing the focus", close: () => window.dispatchEvent(new Event("blur")) },
  ])("$name closes the menus", ({ close }) => {
    renderMenubar(bar(), app);
    topButton(FILE).click();
    close();
    expect(bar().querySelector(".qb-open")).toBeNull();
  });

  test("a press inside a drop-down keeps it open", () => {
    renderMenubar(bar(), app);
    topButton(FILE).click();
    dropdown(FILE).dispatchEvent(new Event("pointerdown", { bubbles: true }));
    expect(bar().querySelector(".qb-menu.qb-open")).not.toBeNull();
  });

  test.for([
    { width: 700, top: "File", shortcut: false },
    { width: 721, top: "File(F)", shortcut: true },
  ])("at $width px: top label $top, shortcut labels $shortcut", ({ width, top, shortcut }) => {
    setWindowWidth(width);
    renderMenubar(bar(), app);
    expect(topButton(FILE).textContent).toBe(top);
    expect(!!dropdown(FILE).querySelector(".qb-menu-shortcut")).toBe(shortcut);
  });

  test.for([
    ["File(F)", "File"],
    ["文件(F)", "文件"],
    ["Datei (D)", "Datei"],
    ["Export / Print", "Export / Print"],
    ["Menu(FF)", "Menu(FF)"],
  ])("touch label of %s is %s", ([label, short]) => {
    expect(shortTopLabel(label)).toBe(short);
  });

  test("a drop-down that would cross the right edge is moved to stay 8 px inside", () => {
    setWindowWidth(400);
    renderMenubar(bar(), app);
    const menu = dropdown(HELP);
    vi.spyOn(menu, "getBoundingClientRect").mockReturnValue({ left: 300, right: 520, top: 0, bottom: 0, width: 220, height: 0 } as DOMRect);
    topButton(HELP).click();
    expect(menu.style.left).toBe("-128px");
  });

  test.for([
    { name: "inside", left: 10, right: 300, width: 800, shift: 0 },
    { name: "past the right edge", left: 700, right: 900, width: 800, shift: -108 },
    { name: "past the left edge", left: -20, right: 180, width: 800, shift: 28 },
    { name: "wider than the window", left: 0, right: 500, width: 300, shift: 8 },
  ])("edgeShift $name: $shift", ({ left, right, width, shift }) => {
    expect(edgeShift(left, right, width)).toBe(shift);
  });
});

describe("the theme toggle", () => {
  test.for([
    { theme: "auto", resolved: "dark", label: "Default (Paper)", icon: "sun", tip: "Switch theme · System" },
    { theme: "light", resolved: "light", label: "Atom One Dark", icon: "moon", tip: "Switch theme · Default (Paper)" },
    { theme: "blue", resolved: "blue", label: "Pi Light", icon: "sun", tip: "Switch theme · Atom One Dark" },
    { theme: "pi", resolved: "pi", label: "Monokai Dark", icon: "moon", tip: "Switch theme · Pi Light" },
  ] as const)("chosen $theme: shows $label", ({ theme, resolved, label, icon, tip }) => {
    app.state.theme = theme;
    app.state.resolvedTheme = resolved;
    renderMenubar(bar(), app);
    const toggle = bar().querySelector<HTMLButtonElement>(".qb-theme-toggle")!;
    expect(toggle.textContent).toBe(label);
    expect(toggle.title).toBe(tip);
    expect(toggle.getAttribute("aria-label")).toBe(tip);
    const path = toggle.querySelector("path")!.getAttribute("d")!;
    expect(path.startsWith(icon === "sun" ? "M12 16a4" : "M20.5")).toBe(true);
    toggle.click();
    expect(app.calls).toEqual([["toggleTheme"]]);
  });

  test("the cycle after pi is dark", () => {
    expect(nextTheme("pi")).toBe("dark");
  });
});

describe("plugin tool buttons", () => {
  test("show the icon and the translated label, and run with the plugin context", () => {
    const onClick = vi.fn();
    const context = { editor: "ctx" };
    Object.assign(app, {
      registry: {
        toolbarButtons: () => [{ id: "formula", labelKey: "action.formula", iconSvg: '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>', onClick }],
      },
      pluginContext: () => context,
    });
    renderMenubar(bar(), app);
    const button = bar().querySelector<HTMLButtonElement>('[data-plugin="formula"]')!;
    expect(button.title).toBe("Insert Formula");
    expect(button.querySelector("svg path")).not.toBeNull();
    topButton(FILE).click();
    button.click();
    expect(onClick).toHaveBeenCalledWith(context);
    expect(bar().querySelector(".qb-open")).toBeNull();
  });

  test("show only their icons while the bar has no room for their labels, and their labels again once it has", () => {
    renderMenubar(bar(), app);
    let content = 900;
    Object.defineProperty(bar(), "clientWidth", { configurable: true, get: () => 640 });
    Object.defineProperty(bar(), "scrollWidth", { configurable: true, get: () => (bar().classList.contains("qb-menubar-icons") ? 600 : content) });
    fitMenubar(bar());
    expect(bar().classList.contains("qb-menubar-icons")).toBe(true);
    content = 620;
    fitMenubar(bar());
    expect(bar().classList.contains("qb-menubar-icons")).toBe(false);
  });
});

describe("renderMenuItems", () => {
  test("a sub-menu whose children are all hidden is not drawn", () => {
    const list = document.createElement("div");
    renderMenuItems(list, [{ key: "a", run: () => {} }, { key: "sub", children: () => [{ key: "x", hidden: true }] }], app, bar());
    expect(entryLabels(list)).toEqual(["a"]);
  });
});

describe("showContextMenu", () => {
  function sized(width: number, height: number) {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ width, height } as DOMRect);
  }

  test.for([
    { name: "room to spare", x: 100, y: 100, size: [200, 100], at: ["100px", "100px"] },
    { name: "near the bottom right corner", x: 780, y: 590, size: [200, 100], at: ["592px", "492px"] },
    { name: "taller than the window", x: 50, y: 300, size: [200, 584], at: ["50px", "8px"] },
    { name: "at the top left edge", x: 0, y: 0, size: [200, 100], at: ["8px", "8px"] },
  ])("$name", ({ x, y, size, at }) => {
    setWindowWidth(800);
    Object.defineProperty(window, "innerHeight", { configurable: true, value: 600 });
    sized(size[0], size[1]);
    const menu = showContextMenu(x, y, [{ key: "action.copy", run: () => {} }])!;
    expect([menu.style.left, menu.style.top]).toEqual(at);
  });

  test("draws checks, separators and disabled entries; a click removes the menu, then runs", () => {
    const ran: string[] = [];
    const menu = showContextMenu(10, 10, [
      { key: "action.reopenWith", vars: { enc: "GB18030" }, checked: true, run: () => ran.push(document.querySelector(".qb-context-menu") ? "open" : "gone") },
      "sep",
      { key: "action.paste", disabled: true, run: () => ran.push("paste") },
    ])!;
    expect(entryLabels(menu)).toEqual(["Reopen with GB18030", "—", "Paste"]);
    const [first, , last] = [...menu.children] as HTMLButtonElement[];
    expect(first.getAttribute("aria-checked")).toBe("true");
    last.click();
    expect(ran).toEqual([]);
    first.click();
    expect(ran).toEqual(["gone"]);
    expect(document.getElementById("contextmenu-host")!.hidden).toBe(true);
  });

  test("only one context menu at a time; a press outside, Escape or a resize removes it", () => {
    showContextMenu(10, 10, [{ key: "a" }]);
    showContextMenu(20, 20, [{ key: "b" }]);
    expect(document.querySelectorAll(".qb-context-menu")).toHaveLength(1);
    const menu = document.querySelector(".qb-context-menu")!;
    menu.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(menu.isConnected).toBe(true);
    document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(menu.isConnected).toBe(false);
    for (const close of [
      () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })),
      () => window.dispatchEvent(new Event("resize")),
    ]) {
      const again = showContextMenu(10, 10, [{ key: "a" }])!;
      close();
      expect(again.isConnected).toBe(false);
    }
  });
});

describe("the editor's context menu", () => {
  test.for([
    { name: "a mouse", coarse: false },
    { name: "a touch screen with text selected, where the web engine shows no menu of its own", coarse: true },
  ])("shows the page's menu with the table entries after a separator: $name", ({ coarse }) => {
    const app = fakeApp(["undo", "copy"], [doc()]);
    Object.assign(app, { coarse: { matches: coarse }, editor: { getSelection: () => "picked" } });
    const ran: string[] = [];
    expect(handleEditorContextMenu(app, { x: 5, y: 5 }, [{ key: "table.rowAbove", run: () => ran.push("row") }])).toBe(true);
    const menu = document.querySelector(".qb-context-menu")!;
    expect(entryLabels(menu).slice(-3)).toEqual(["Copy as Markdown", "—", "Insert row above"]);
    (menu.lastElementChild as HTMLButtonElement).click();
    expect(ran).toEqual(["row"]);
  });
});
