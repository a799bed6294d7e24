// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { EditorView } from "@codemirror/view";
import { App, setToastHook } from "../../../web/src/app";
import { menuTree } from "../../../web/src/ui/menu-tree";
import {
  parseWireframe,
  setWireframeRendering,
  WIRE_PROMPT,
  WIRE_TEMPLATE,
  wireframeRendering,
  wireframeToAscii,
  type WireframeWidget,
} from "../../../web/src/wireframe";
import { agreedProfile, installShell, mountShell } from "../app/fixture";
import type { FakeShell } from "../platform/fake-shell";
import { loadMarkdownSupport } from "../../../web/src/editor";
import { loadInlineRenderer } from "../../../web/src/preview";

// The diagrams in the editor follow the Markdown syntax tree, whose language loads with the
// first Markdown document, and the preview renders here on the page's own thread, whose
// pipeline loads on first use: both are in before the first test.
beforeAll(() => Promise.all([loadMarkdownSupport(), loadInlineRenderer()]));

let toasts: [string, Record<string, string | number> | undefined][];
let shell: FakeShell;

beforeEach(() => {
  localStorage.clear();
  agreedProfile();
  mountShell();
  const host = document.createElement("div");
  host.id = "dialog-host";
  host.hidden = true;
  document.body.append(host);
  shell = installShell();
  toasts = [];
  setToastHook((key, params) => toasts.push([key, params]));
});

afterEach(() => {
  setToastHook(null);
  setWireframeRendering(true);
  delete window.__QB_SHELL__;
});

async function started(prefs: Record<string, string> = {}): Promise<App> {
  for (const [key, value] of Object.entries(prefs)) localStorage.setItem(`quillbook.${key}`, value);
  const app = new App();
  vi.spyOn(app.editor.view, "focus").mockImplementation(() => {});
  await app.init();
  // The start's own toasts (no MCP relay in the fake shell) are not under test.
  toasts = [];
  return app;
}

const fence = (body: string) => "```wire\n" + body + "\n```";
const keys = () => toasts.map(([key]) => key);

/** The diagrams the editor shows, as the field's widgets. */
function shownWidgets(app: App): WireframeWidget[] {
  const widgets: WireframeWidget[] = [];
  for (const source of app.editor.view.state.facet(EditorView.decorations)) {
    const set = typeof source === "function" ? source(app.editor.view) : source;
    set.between(0, app.editor.view.state.doc.length, (_from, _to, deco) => {
      if (deco.spec.widget) widgets.push(deco.spec.widget as WireframeWidget);
    });
  }
  return widgets;
}

describe("the wireframe tools", () => {
  test("follow the 17 built-in tools, in order, with their schemas", async () => {
    const app = await started();
    const names = app.actions.list().map((a) => a.name);
    expect(names).toHaveLength(20);
    expect(names.slice(17)).toEqual(["insert_wireframe", "convert_ascii_block", "get_wireframe_prompt"]);
    const [insert, convert, prompt] = app.actions.list().slice(17);
    expect(insert!.inputSchema.required).toEqual(["dsl"]);
    expect(convert!.inputSchema.properties.mode).toEqual({ type: "string", enum: ["auto", "table", "diagram"], default: "auto" });
    expect([insert!.readOnly, convert!.readOnly, prompt!.readOnly]).toEqual([undefined, undefined, true]);
    expect(app.registry.get("wireframe")?.name).toBe("Wireframe");
  });

  test("insert_wireframe puts the normalised fence at the cursor", async () => {
    const app = await started();
    app.insertText("before\n", "cursor");
    const result = await app.invokeAction("insert_wireframe", { dsl: fence(WIRE_TEMPLATE), title: "  Files  " });
    expect(result).toEqual({ inserted: true, nodes: 6, canvas: { w: 720, h: 260 } });
    const text = app.editor.getValue();
    expect(text.startsWith("before\n```wire\n{\n")).toBe(true);
    expect(parseWireframe(text.slice("before\n".length)).title).toBe("Files");
  });

  test.for([
    { name: "a blank dsl", args: { dsl: "  " }, error: "dsl is empty" },
    { name: "a parser problem", args: { dsl: '{"w": 10, "h": 10, "root": {"kind": "card"}}' }, error: "root.kind is unknown: card" },
    { name: "a dsl that is no text", args: { dsl: { w: 1 } }, error: /^Invalid arguments for insert_wireframe/ },
  ])("insert_wireframe fails on $name", async ({ args, error }) => {
    const app = await started();
    await expect(app.invokeAction("insert_wireframe", args)).rejects.toThrow(error);
    expect(app.editor.getValue()).toBe("");
  });

  test("insert_wireframe without a tab fails with the document message", async () => {
    const app = await started();
    await app.closeDocument(app.state.activeId, true);
    await expect(app.invokeAction("insert_wireframe", { dsl: WIRE_TEMPLATE })).rejects.toThrow("No active document");
  });

  test("convert_ascii_block and get_wireframe_prompt", async () => {
    const app = await started();
    const table = "┌───┬───┐\n│ a │ b │\n├───┼───┤\n│ 1 │ 2 │\n└───┴───┘";
    expect(await app.invokeAction("convert_ascii_block", { block: table })).toEqual({
      kind: "table",
      ok: true,
      reason: "2 columns × 2 rows",
      markdown: "| a | b |\n| --- | --- |\n| 1 | 2 |",
    });
    expect(await app.invokeAction("convert_ascii_block", { block: table, mode: "diagram" })).toMatchObject({ kind: "wireframe", ok: true });
    await expect(app.invokeAction("convert_ascii_block", { block: "" })).rejects.toThrow("block is empty");
    expect(await app.invokeAction("get_wireframe_prompt", {})).toEqual({ version: 1, prompt: WIRE_PROMPT });
  });
});

describe("switches and start-up", () => {
  test("stored switches reach the renderer and the editor at start", async () => {
    const app = await started({ wireframeOn: "0", wireframeEdit: "1" });
    expect(app.state.wireframe).toBe(false);
    expect(wireframeRendering()).toBe(false);
    app.setDocumentText(fence(WIRE_TEMPLATE) + "\n\nafter");
    app.editor.selectRange(app.editor.getValue().length, app.editor.getValue().length);
    expect(shownWidgets(app)).toHaveLength(1);
  });

  test("Render Wireframes switches the preview at once, stores the choice and is checked", async () => {
    const app = await started();
    app.setDocumentText(fence(WIRE_TEMPLATE));
    app.setViewMode("split");
    app.flushPreviewRender();
    expect(app.previewEl.querySelector("figure.wireframe svg")).not.toBeNull();
    app.toggleWireframe();
    expect(localStorage.getItem("quillbook.wireframeOn")).toBe("0");
    expect(app.previewEl.querySelector("figure.wireframe")).toBeNull();
    expect(app.previewEl.querySelector('pre[data-lang="wire"]')).not.toBeNull();
    app.toggleWireframe();
    expect(localStorage.getItem("quillbook.wireframeOn")).toBe("1");
    expect(app.previewEl.querySelector("figure.wireframe")?.getAttribute("data-line-end")).toBe("19");
  });

  test("the preview takes the palette of the page's theme when it renders", async () => {
    const app = await started();
    document.documentElement.dataset.theme = "dark";
    app.setDocumentText(fence(WIRE_TEMPLATE));
    app.setViewMode("split");
    app.flushPreviewRender();
    expect(app.previewEl.querySelector("svg rect")?.getAttribute("fill")).toBe("#1b1d20");
    document.documentElement.dataset.theme = "blue";
    app.setDocumentText(fence(WIRE_TEMPLATE) + "\n");
    app.flushPreviewRender();
    expect(app.previewEl.querySelector("svg rect")?.getAttribute("fill")).toBe("#fbf8f1");
  });

  test("a theme change recolours the diagrams the preview already shows, with no edit", async () => {
    const app = await started({ theme: "light" });
    app.setDocumentText(fence(WIRE_TEMPLATE));
    app.setViewMode("split");
    app.flushPreviewRender();
    const fill = () => app.previewEl.querySelector("figure.wireframe svg rect")?.getAttribute("fill");
    expect(fill()).toBe("#fbf8f1");
    app.setTheme("dark");
    expect(fill()).toBe("#1b1d20");
    app.setTheme("blue");
    expect(fill()).toBe("#fbf8f1");
  });

  test("diagrams in the editor: on, stored, redrawn in the current palette, off", async () => {
    const app = await started();
    app.setDocumentText(`${fence(WIRE_TEMPLATE)}\n\nafter`);
    app.editor.selectRange(app.editor.getValue().length, app.editor.getValue().length);
    expect(shownWidgets(app)).toHaveLength(0);
    app.toggleWireframeEdit();
    expect(localStorage.getItem("quillbook.wireframeEdit")).toBe("1");
    const [widget] = shownWidgets(app);
    expect(widget!.height).toBe(268);
    document.documentElement.dataset.theme = "dark";
    app.applyWireframeEdit();
    expect(shownWidgets(app)[0]!.svg).not.toBe(widget!.svg);
    expect(shownWidgets(app)[0]!.svg).toContain("#1b1d20");
    app.toggleWireframeEdit();
    expect(localStorage.getItem("quillbook.wireframeEdit")).toBe("0");
    expect(shownWidgets(app)).toHaveLength(0);
  });

  test("the six Diagram entries are live, the two switches checked while on", async () => {
    const app = await started();
    const tools = menuTree.find((m) => m.key === "menu.tools")!;
    const items = typeof tools.items === "function" ? tools.items(app) : tools.items;
    const diagram = items.find((i) => i !== "sep" && i.key === "menu.diagram");
    const children = (diagram as { children: unknown[] }).children.filter((c) => c !== "sep") as {
      key: string;
      disabled: (a: App) => boolean;
      checked?: (a: App) => boolean;
    }[];
    expect(children.map((c) => c.key)).toEqual([
      "action.wireframe.insert",
      "action.wireframe.convert",
      "action.wireframe.toText",
      "action.wireframe.copyPrompt",
      "action.wireframe.render",
      "action.wireframe.edit",
    ]);
    expect(children.map((c) => c.disabled(app))).toEqual([false, false, false, false, false, false]);
    expect(children.map((c) => c.checked?.(app))).toEqual([undefined, undefined, undefined, undefined, true, false]);
  });
});

describe("box-drawing text into the document", () => {
  const table = "┌───┬───┐\n│ a │ b │\n├───┼───┤\n│ 1 │ 2 │\n└───┴───┘";
  const layout = "┌──────────┐\n│ Settings │\n└──────────┘";

  test("the paste step converts only while diagrams show in the editor", async () => {
    const app = await started();
    expect(app.pasteWireframe(table)).toBeNull();
    app.toggleWireframeEdit();
    toasts = [];
    expect(app.pasteWireframe(table)).toBe("| a | b |\n| --- | --- |\n| 1 | 2 |");
    expect(app.pasteWireframe(layout)).toMatch(/^```wire\n/);
    expect(app.pasteWireframe("plain words")).toBeNull();
    expect(keys()).toEqual(["wireframe.pasteTable", "wireframe.pasteDiagram"]);
  });

  test("the editor's paste handler: step 2 converts box blocks before any other conversion, in Markdown documents", async () => {
    const app = await started({ wireframeEdit: "1" });
    await app.loadCapture();
    expect(app.handlePaste(table, `<pre>${table}</pre>`)).toBe("| a | b |\n| --- | --- |\n| 1 | 2 |");
    // No box block: the paste falls through to the HTML conversion.
    expect(app.handlePaste("Hello", "<p>Hello <b>x</b></p>")).toBe("Hello **x**");
    app.toggleWireframeEdit();
    expect(app.handlePaste(table, null)).toBeNull();
    app.toggleWireframeEdit();
    app.active()!.mode = "plain";
    app.active()!.auto = false;
    expect(app.handlePaste(table, null)).toBeNull();
    expect(keys()).toEqual(["wireframe.pasteTable"]);
  });

  test.for([
    { name: "an empty clipboard", clip: "  \n", toast: "wireframe.noClipboard", inserted: "" },
    { name: "a clipboard that cannot be read", clip: null, toast: "wireframe.noClipboard", inserted: "" },
    { name: "a table", clip: table, toast: "wireframe.convertedTable", inserted: "\n| a | b |\n| --- | --- |\n| 1 | 2 |\n" },
    { name: "a layout", clip: layout, toast: "wireframe.convertedDiagram", inserted: /^```wire\n[\s\S]*"Settings"[\s\S]*```\n$/ },
    { name: "one drawn line", clip: "│ a │ b │", toast: "wireframe.cannotRestore", inserted: "" },
    { name: "plain text", clip: "words only", toast: "wireframe.noBlock", inserted: "" },
    { name: "a table that does not convert", clip: "│ a │\n├───┤", toast: "wireframe.noBlock", inserted: "" },
    { name: "a block past the size limit", clip: "│ x │\n".repeat(2001), toast: "wireframe.tooLarge", inserted: "" },
  ])("Convert Box Block from Clipboard: $name", async ({ clip, toast, inserted }) => {
    const app = await started();
    (app as unknown as { readClipboardText: () => Promise<string> }).readClipboardText = () =>
      clip === null ? Promise.reject(new Error("denied")) : Promise.resolve(clip);
    toasts = [];
    await app.convertClipboardWireframe();
    expect(keys()).toEqual([toast]);
    if (typeof inserted === "string") expect(app.editor.getValue()).toBe(inserted);
    else expect(app.editor.getValue()).toMatch(inserted);
  });

  test("Convert Box Block from Clipboard reads the native clipboard", async () => {
    const app = await started();
    const capture = { html: null, hasRtf: false, formats: ["text"], sourceProcess: "xclip", sourceTitle: null, excluded: false, reason: null, capturedAt: 0 };
    shell.answer("read_clipboard", { text: table, ...capture });
    await app.convertClipboardWireframe();
    expect(app.editor.getValue()).toBe("\n| a | b |\n| --- | --- |\n| 1 | 2 |\n");
    shell.reject("read_clipboard", "剪贴板文本超过 2MB，已忽略");
    await app.convertClipboardWireframe();
    expect(keys()).toEqual(["wireframe.convertedTable", "wireframe.noClipboard"]);
  });

  test("Convert Box Block from Clipboard with no tab open says so", async () => {
    const app = await started();
    await app.closeDocument(app.state.activeId, true);
    (app as unknown as { readClipboardText: () => Promise<string> }).readClipboardText = () => Promise.resolve(table);
    toasts = [];
    await app.convertClipboardWireframe();
    expect(keys()).toEqual(["msg.noDoc"]);
  });
});

describe("dialog, prompt and back into text", () => {
  test("the insert dialog inserts the template and reports 6 nodes; a bad DSL names its problem", async () => {
    const app = await started();
    app.insertWireframe();
    const area = document.querySelector<HTMLTextAreaElement>("#dialog-host textarea")!;
    expect(area.value).toBe(WIRE_TEMPLATE);
    expect(Number(area.rows)).toBe(14);
    const confirm = () => [...document.querySelectorAll<HTMLButtonElement>("#dialog-host .qb-dialog-actions button")].pop()!.click();
    confirm();
    expect(toasts).toEqual([["wireframe.inserted", { nodes: 6 }]]);
    expect(parseWireframe(app.editor.getValue())).toEqual(parseWireframe(WIRE_TEMPLATE));

    app.insertWireframe();
    document.querySelector<HTMLTextAreaElement>("#dialog-host textarea")!.value = '{"w": 5}';
    confirm();
    expect(toasts[1]).toEqual(["wireframe.invalid", { reason: "h must be a finite number" }]);
  });

  test("Copy Instructions for AI writes the rules as they are", async () => {
    const app = await started();
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await app.copyWireframePrompt();
    expect(writeText).toHaveBeenCalledWith(WIRE_PROMPT);
    expect(keys()).toEqual(["wireframe.promptCopied"]);
    writeText.mockImplementation(() => Promise.reject(new Error("denied")));
    document.execCommand = () => false;
    await app.copyWireframePrompt();
    expect(keys()).toEqual(["wireframe.promptCopied", "wireframe.promptCopyFailed"]);
  });

  test.for([
    { name: "the caret inside the diagram", caretLine: 3, result: "ascii" },
    { name: "the caret on its closing fence", caretLine: 20, result: "ascii" },
    { name: "the caret elsewhere, the only diagram", caretLine: 23, result: "ascii" },
  ])("Turn Diagram Back into Text with $name", async ({ caretLine }) => {
    const app = await started();
    app.setDocumentText(`# Plan\n${fence(WIRE_TEMPLATE)}\n\ntext`);
    app.state.cursor = { line: caretLine, col: 1 };
    app.wireframeToText();
    const ascii = wireframeToAscii(parseWireframe(WIRE_TEMPLATE));
    expect(app.editor.getValue()).toBe(`# Plan\n${ascii}\n\ntext`);
    expect(keys()).toEqual(["wireframe.toText"]);
    expect(ascii.split("\n")).toHaveLength(15);
  });

  test.for([
    { name: "two diagrams and the caret between them", text: `${fence(WIRE_TEMPLATE)}\nmid\n${fence(WIRE_TEMPLATE)}`, line: 21, toast: "wireframe.notInBlock" },
    { name: "no closing fence", text: "```wire\n{}", line: 1, toast: "wireframe.notInBlock" },
    { name: "a broken diagram", text: fence('{"w": 1, "h": 1}'), line: 2, toast: "wireframe.invalid" },
  ])("Turn Diagram Back into Text refuses $name", async ({ text, line, toast }) => {
    const app = await started();
    app.setDocumentText(text);
    app.state.cursor = { line, col: 1 };
    app.wireframeToText();
    expect(app.editor.getValue()).toBe(text);
    expect(keys()).toEqual([toast]);
  });
});
