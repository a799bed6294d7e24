// @vitest-environment happy-dom
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { App, setToastHook } from "../../../web/src/app";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import { agreedProfile, installShell } from "../app/fixture";

// The real page's body, so the App finds its elements where index.html puts them.
const html = readFileSync(path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../web/index.html"), "utf8");
function mountIndexPage(): void {
  const template = document.createElement("template");
  template.innerHTML = html;
  const body = template.content.querySelector("#app")!.parentNode as ParentNode;
  document.body.replaceChildren(...[...body.children].filter((el) => el.localName !== "script" && el.localName !== "title" && el.localName !== "meta" && el.localName !== "link").map((el) => el.cloneNode(true)));
}

let app: App;
let shell: ReturnType<typeof installShell>;

beforeEach(async () => {
  localStorage.clear();
  agreedProfile();
  mountIndexPage();
  shell = installShell();
  setToastHook(() => {});
  app = new App();
  vi.spyOn(app.editor.view, "focus").mockImplementation(() => {});
  await app.init();
});

afterEach(() => {
  setToastHook(null);
  setUiLanguage("zh-CN");
  delete window.__QB_SHELL__;
  vi.restoreAllMocks();
});

const keydown = (key: string, init: KeyboardEventInit = {}) =>
  window.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true, cancelable: true, ...init }));
const statusText = (id: string) => document.querySelector(`#statusbar [data-sb="${id}"]`)?.textContent;

describe("the App's surface", () => {
  test("the start draws the bars; Ctrl+N opens a tab that the bars and title show", () => {
    expect(document.querySelectorAll("#menubar .qb-menu")).toHaveLength(5);
    expect(document.querySelector("#toolbar .qb-toolbar-items")).not.toBeNull();
    expect(document.querySelector("#tab-actions button")).not.toBeNull();
    const before = app.state.docs.length;
    keydown("n");
    expect(app.state.docs).toHaveLength(before + 1);
    const active = app.active()!;
    const tab = document.querySelector<HTMLElement>(`#tabbar .qb-tab[data-id="${active.id}"]`)!;
    expect(tab.classList.contains("qb-active")).toBe(true);
    expect(document.title).toBe(`${active.name} · Quillbook`);
    expect(statusText("mode")).toBe(active.mode === "markdown" ? "Markdown" : "纯文本");
  });

  test("typing marks the tab and the title modified; the caret reaches the status bar", () => {
    keydown("n");
    app.editor.view.dispatch(app.editor.view.state.replaceSelection("ab\ncd"), { userEvent: "input.type" });
    const active = app.active()!;
    expect(document.title).toBe(`${active.name} * · Quillbook`);
    expect(document.querySelector(`#tabbar .qb-tab[data-id="${active.id}"]`)!.classList.contains("qb-modified")).toBe(true);
    expect(statusText("cursor")).toBe("行 2, 列 3");
  });

  test("the view bar switches the active document's mode and the panes follow", () => {
    keydown("n");
    document.querySelector<HTMLButtonElement>('#viewbar [data-mode="preview"]')!.click();
    expect(app.active()!.viewMode).toBe("preview");
    expect(document.getElementById("panes")!.dataset.view).toBe("preview");
    document.querySelector<HTMLButtonElement>("#pane-handle button")?.click();
    expect(app.active()!.viewMode).toBe("split");
  });

  test("switching the language stores it and redraws the menus, bars and tabs in it", () => {
    keydown("n");
    app.setLanguage("en");
    expect(localStorage.getItem("quillbook.lang")).toBe("en");
    expect(document.documentElement.lang).toBe("en");
    expect(document.querySelector("#menubar .qb-menu-button")!.textContent).toBe("File(F)");
    expect(document.querySelector<HTMLElement>("#tabbar .qb-tab-close")!.title).toBe("Close");
    expect(statusText("lang")).toBe("EN");
    // The native dialogs follow: the start told the stored language, the switch the new one.
    expect(shell.invokes.filter((c) => c.name === "set_interface_language").map((c) => c.args)).toEqual([
      { lang: "zh-CN" },
      { lang: "en" },
    ]);
  });

  test("a toggle of close-to-tray redraws its check mark", () => {
    const check = () =>
      [...document.querySelectorAll("#menubar .qb-menu-item")]
        .find((b) => b.querySelector(".qb-menu-label")?.textContent === "关闭时留在托盘")
        ?.getAttribute("aria-checked");
    const before = check();
    app.toggleCloseToTray();
    expect(check()).not.toBe(before);
    expect(check()).toBe(String(app.state.closeToTray));
  });

  test("the tool bar mode survives as a preference", () => {
    app.setToolbarMode("syntax");
    expect(localStorage.getItem("quillbook.toolbarMode")).toBe("syntax");
    expect(document.getElementById("toolbar")!.classList.contains("qb-toolbar-syntax")).toBe(true);
    expect(app.toolbarMode()).toBe("syntax");
  });

  test("the editor's context menu shows the editing and copy entries at the pointer", async () => {
    keydown("n");
    expect(app.handleEditorContextMenu({ line: 1, columnOffset: 0, x: 40, y: 50 })).toBe(true);
    // The first menu waits for the table tools, which are loaded on first use.
    const labels = () => [...document.querySelectorAll("#contextmenu-host .qb-menu-label")].map((l) => l.textContent);
    await vi.waitFor(() => expect(labels()).toEqual(["撤销", "重做", "剪切", "复制", "粘贴", "全选", "复制为纯文本", "复制为 Markdown"]));
  });
});
