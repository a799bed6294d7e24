// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { searchPanelOpen } from "@codemirror/search";
import { EditorHost } from "../../../web/src/editor";
import {
  bindShortcuts,
  bindZoomWheel,
  pageShortcutKeymap,
  SHORTCUTS,
  shortcutFor,
  type UiCommandName,
} from "../../../web/src/ui";
import { doc, fakeApp, mountPage, type FakeApp } from "./fake-app";

type Press = { key: string; ctrl?: boolean; meta?: boolean; alt?: boolean; shift?: boolean };
const press = ({ key, ctrl = false, meta = false, alt = false, shift = false }: Press) => ({
  key,
  ctrlKey: ctrl,
  metaKey: meta,
  altKey: alt,
  shiftKey: shift,
});

describe("the shortcut table", () => {
  test.for([
    { key: "n", ctrl: true, run: "newFile" },
    { key: "N", ctrl: true, shift: true, run: "newFile" },
    { key: "o", ctrl: true, run: "openFile" },
    { key: "s", ctrl: true, run: "save" },
    { key: "S", ctrl: true, shift: true, run: "saveAs" },
    { key: "s", meta: true, run: "save" },
    { key: "w", ctrl: true, run: "closeActive" },
    { key: "p", ctrl: true, run: "printDocument" },
    { key: "m", ctrl: true, run: "openFormula" },
    { key: "m", ctrl: true, alt: true, run: "openFormula" },
    { key: "f", ctrl: true, run: "openSearch" },
    { key: "F", ctrl: true, shift: true, run: "openSearch" },
    { key: "h", ctrl: true, run: "openSearch" },
    { key: "g", ctrl: true, run: "openGotoLine" },
    { key: "=", ctrl: true, run: "zoomIn" },
    { key: "+", ctrl: true, shift: true, run: "zoomIn" },
    { key: "-", ctrl: true, run: "zoomOut" },
    { key: "0", ctrl: true, run: "resetZoom" },
    { key: "F5", run: "insertDateTime" },
    { key: "F5", shift: true, run: "insertDateTime" },
    { key: "F5", ctrl: true, run: null },
    { key: "F5", alt: true, run: null },
    { key: "n", run: null },
    { key: "n", alt: true, run: null },
    { key: "z", ctrl: true, run: null },
    { key: "c", ctrl: true, run: null },
    { key: "F3", ctrl: true, run: null },
  ] as (Press & { run: string | null })[])("$key ctrl=$ctrl meta=$meta alt=$alt shift=$shift → $run", (c) => {
    expect(shortcutFor(press(c))).toBe(c.run);
  });

  test("no two bindings answer the same key press", () => {
    const seen = new Map<string, string>();
    for (const s of SHORTCUTS) {
      const shifts = s.shift === undefined ? [false, true] : [s.shift];
      for (const shift of shifts) {
        const id = `${s.key}/${shift}`;
        expect(seen.has(id), `${id} bound to ${seen.get(id)} and ${s.command}`).toBe(false);
        seen.set(id, s.command);
      }
    }
  });

  test("every binding is written in lower case, as the key is looked up", () => {
    for (const s of SHORTCUTS) expect(s.key).toBe(s.key.toLowerCase());
  });
});

describe("the window listener", () => {
  let app: FakeApp;
  let target: EventTarget;
  beforeEach(() => {
    mountPage();
    const commands: UiCommandName[] = ["newFile", "save", "saveAs", "closeDoc", "insertDateTime"];
    app = fakeApp(commands, [doc()]);
    target = new EventTarget();
    bindShortcuts(app, target as unknown as Window);
  });

  const send = (p: Press) => {
    const event = new KeyboardEvent("keydown", { ...press(p), cancelable: true });
    target.dispatchEvent(event);
    return event;
  };

  test("a bound key loses its default and runs, once for every repeat", () => {
    const events = [send({ key: "n", ctrl: true }), send({ key: "n", ctrl: true }), send({ key: "S", ctrl: true, shift: true })];
    expect(events.map((e) => e.defaultPrevented)).toEqual([true, true, true]);
    expect(app.calls).toEqual([["newFile"], ["newFile"], ["saveAs"]]);
  });

  test("Ctrl+W closes the active tab; F5 inserts the date", () => {
    send({ key: "w", ctrl: true });
    send({ key: "F5" });
    expect(app.calls).toEqual([["closeDoc", app.state.activeId], ["insertDateTime"]]);
  });

  test("other keys keep their default", () => {
    expect(send({ key: "c", ctrl: true }).defaultPrevented).toBe(false);
    expect(send({ key: "n" }).defaultPrevented).toBe(false);
    expect(app.calls).toEqual([]);
  });

  test("a bound key whose feature is not built yet does nothing else", () => {
    expect(send({ key: "p", ctrl: true }).defaultPrevented).toBe(true);
    expect(app.calls).toEqual([]);
  });
});

describe("the editor leaves the page's keys to the page", () => {
  let parent: HTMLElement;
  let host: EditorHost;
  let calls: string[];
  let onWindow: (e: KeyboardEvent) => void;

  function makeEditor(withPageKeys: boolean): EditorHost {
    host = new EditorHost(parent, { onChange: () => {}, onCursor: () => {} }, withPageKeys ? { keymap: pageShortcutKeymap() } : {});
    vi.spyOn(host.view, "focus").mockImplementation(() => {});
    host.setValue("one\ntwo\nthree\n");
    return host;
  }

  beforeEach(() => {
    document.body.replaceChildren();
    parent = document.createElement("div");
    document.body.append(parent);
    calls = [];
    // Stands for the page's listener: records what reaches the window.
    onWindow = (e) => {
      const command = shortcutFor(e);
      if (command) calls.push(command);
    };
    window.addEventListener("keydown", onWindow);
  });

  afterEach(() => {
    window.removeEventListener("keydown", onWindow);
    host.destroy();
    vi.restoreAllMocks();
  });

  const keydown = (target: Element, p: Press) =>
    target.dispatchEvent(new KeyboardEvent("keydown", { ...press(p), bubbles: true, cancelable: true }));

  test("without the page's bindings, CodeMirror opens its own search on Ctrl+F (the collision)", () => {
    makeEditor(false);
    keydown(host.view.contentDOM, { key: "f", ctrl: true });
    expect(searchPanelOpen(host.view.state)).toBe(true);
    expect(calls).toEqual(["openSearch"]);
  });

  test.for([
    { key: "f", ctrl: true },
    { key: "g", ctrl: true },
    { key: "G", ctrl: true, shift: true },
    { key: "g", ctrl: true, alt: true },
    { key: "h", ctrl: true },
    { key: "m", ctrl: true },
    { key: "M", ctrl: true, shift: true },
  ] as Press[])("$key ctrl shift=$shift alt=$alt runs only the page's command", (p) => {
    makeEditor(true);
    const before = host.view.state;
    keydown(host.view.contentDOM, p);
    expect(host.view.state).toBe(before);
    expect(calls).toEqual([shortcutFor(press(p))]);
  });

  test("inside the search panel, Ctrl+G goes to the page, not to find-next", () => {
    makeEditor(true);
    host.openSearch();
    const field = host.view.dom.querySelector<HTMLInputElement>(".cm-search input")!;
    const before = host.view.state.selection;
    keydown(field, { key: "g", ctrl: true });
    expect(host.view.state.selection.eq(before)).toBe(true);
    expect(calls).toEqual(["openGotoLine"]);
  });

  test("the editor's own keys stay the editor's", () => {
    makeEditor(true);
    keydown(host.view.contentDOM, { key: "a", ctrl: true });
    expect(host.view.state.selection.main.to - host.view.state.selection.main.from).toBe(host.view.state.doc.length);
    expect(calls).toEqual([]);
  });
});

describe("the zoom wheel", () => {
  test.for([
    { name: "up with Ctrl", ctrl: true, deltaY: -100, run: ["zoomIn"], prevented: true },
    { name: "down with Meta", meta: true, deltaY: 100, run: ["zoomOut"], prevented: true },
    { name: "sideways with Ctrl", ctrl: true, deltaY: 0, run: [], prevented: false },
    { name: "without Ctrl", deltaY: -100, run: [], prevented: false },
  ])("$name", ({ ctrl = false, meta = false, deltaY, run, prevented }) => {
    mountPage();
    const app = fakeApp(["zoomIn", "zoomOut"]);
    const el = document.getElementById("editor")!;
    bindZoomWheel(app, el);
    const wheel = new WheelEvent("wheel", { deltaY, deltaX: 40, cancelable: true });
    // happy-dom's WheelEvent drops the modifier keys of its init.
    Object.defineProperties(wheel, { ctrlKey: { value: ctrl }, metaKey: { value: meta } });
    el.dispatchEvent(wheel);
    expect(app.calls.map((c) => c[0])).toEqual(run);
    expect(wheel.defaultPrevented).toBe(prevented);
  });
});
