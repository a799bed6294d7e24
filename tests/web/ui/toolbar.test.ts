// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { BULLET_MARK, HEADING_MARK, ORDERED_MARK, QUOTE_MARK } from "../../../web/src/commands/syntax";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import {
  closeHeadingFlyout,
  flyoutPosition,
  headingFlyout,
  renderToolbar,
  setToolbarMode,
  svgFromMarkup,
  type UiCommandName,
} from "../../../web/src/ui";
import { fakeApp, mountPage, setWindowWidth, type FakeApp } from "./fake-app";

const EDITING: UiCommandName[] = [
  "newFile", "openFile", "save", "undo", "redo", "cut", "copy", "paste", "openSearch", "setToolbarMode",
  "toggleLinePrefix", "wrapSelection", "insertSnippet", "insertLink", "insertImage",
];

let app: FakeApp;
const bar = () => document.getElementById("toolbar")!;
const items = () => [...bar().querySelectorAll<HTMLElement>(".qb-toolbar-items > *")];
const byTip = (tip: string) => [...bar().querySelectorAll<HTMLButtonElement>("button")].find((b) => b.title === tip)!;

beforeEach(() => {
  mountPage();
  setUiLanguage("en");
  setWindowWidth(1200);
  app = fakeApp(EDITING);
});

afterEach(() => {
  closeHeadingFlyout();
  setUiLanguage("zh-CN");
  vi.restoreAllMocks();
});

describe("actions mode", () => {
  test("icon buttons in order, separated; missing methods leave their button disabled", () => {
    renderToolbar(bar(), app);
    expect(items().map((el) => (el.matches(".qb-tool-sep") ? "|" : el.textContent))).toEqual([
      "New", "Open…", "Save", "|", "Undo", "Redo", "|", "Cut", "Copy", "Paste", "|", "Find…", "Insert Table",
    ]);
    for (const button of items().filter((el) => el.matches("button"))) {
      expect(button.querySelector("svg")).not.toBeNull();
      expect(button.getAttribute("aria-label")).toBe(button.textContent);
    }
    expect(byTip("Insert Table").disabled).toBe(true);
    byTip("Save").click();
    expect(app.calls).toEqual([["save"]]);
  });
});

describe("syntax mode", () => {
  beforeEach(() => {
    app.toolbarModeValue = "syntax";
    renderToolbar(bar(), app);
  });

  test("faces in order, dialog buttons with their translated labels", () => {
    expect(bar().classList.contains("qb-toolbar-syntax")).toBe(true);
    expect(items().map((el) => (el.matches(".qb-tool-sep") ? "|" : el.textContent))).toEqual([
      "#", "-", "1.", ">", "---", "```", "|", "**", "*", "***", "~~", "`", "$", "$$", "|", "Link", "Table", "Image",
    ]);
    expect(byTip("Insert Table").textContent).toBe("Table");
  });

  test.for([
    { tip: "Bullet list", call: ["toggleLinePrefix", BULLET_MARK, "- "] },
    { tip: "Numbered list", call: ["toggleLinePrefix", ORDERED_MARK, "1. "] },
    { tip: "Blockquote", call: ["toggleLinePrefix", QUOTE_MARK, "> "] },
    { tip: "Horizontal rule", call: ["insertSnippet", "\n\n---\n\n", 7] },
    { tip: "Code block", call: ["insertSnippet", "\n```\n\n```\n", 5] },
    { tip: "Display formula", call: ["insertSnippet", "\n$$\n\n$$\n", 4] },
    { tip: "Bold italic", call: ["wrapSelection", "***", "***"] },
    { tip: "Inline code", call: ["wrapSelection", "`", "`"] },
    { tip: "Inline formula", call: ["wrapSelection", "$", "$"] },
    { tip: "Link", call: ["insertLink"] },
    { tip: "Image", call: ["insertImage"] },
  ])("$tip", ({ tip, call }) => {
    byTip(tip).click();
    expect(app.calls).toEqual([call]);
  });

  test("no button takes the focus from the editor", () => {
    const buttons = [...bar().querySelectorAll("button")];
    byTip("Heading: pick a level").click();
    buttons.push(...headingFlyout()!.querySelectorAll("button"));
    for (const button of buttons) {
      const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
      button.dispatchEvent(press);
      expect(press.defaultPrevented, button.textContent ?? "").toBe(true);
    }
  });
});

describe("heading flyout", () => {
  beforeEach(() => {
    app.toolbarModeValue = "syntax";
    renderToolbar(bar(), app);
  });
  const heading = () => byTip("Heading: pick a level");

  test("pressing # opens it, pressing again closes it", () => {
    heading().click();
    expect(headingFlyout()).not.toBeNull();
    expect([...headingFlyout()!.querySelectorAll("button")].map((b) => `${b.textContent}:${b.title}`)).toEqual([
      "#:Heading level 1", "##:Heading level 2", "###:Heading level 3", "####:Heading level 4", "#####:Heading level 5", "######:Heading level 6",
    ]);
    expect(headingFlyout()!.getAttribute("role")).toBe("menu");
    heading().click();
    expect(headingFlyout()).toBeNull();
    expect(document.querySelector(".qb-heading-flyout")).toBeNull();
  });

  test("a level toggles its prefix and closes the flyout", () => {
    heading().click();
    headingFlyout()!.querySelectorAll("button")[1].click();
    expect(app.calls).toEqual([["toggleLinePrefix", HEADING_MARK, "## "]]);
    expect(headingFlyout()).toBeNull();
  });

  test.for([
    { name: "Escape", close: () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })) },
    { name: "a press elsewhere", close: () => document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })) },
    { name: "redrawing the tool bar", close: () => renderToolbar(bar(), app) },
    {
      name: "a resize that changes the width",
      close: () => {
        setWindowWidth(900);
        window.dispatchEvent(new Event("resize"));
      },
    },
  ])("$name closes it", ({ close }) => {
    heading().click();
    close();
    expect(headingFlyout()).toBeNull();
  });

  test("a press on the flyout keeps it, a resize of the height alone places it again", () => {
    heading().click();
    const flyout = headingFlyout()!;
    flyout.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    expect(headingFlyout()).toBe(flyout);
    vi.spyOn(heading(), "getBoundingClientRect").mockReturnValue({ left: 100, top: 300, width: 40 } as DOMRect);
    vi.spyOn(flyout, "getBoundingClientRect").mockReturnValue({ width: 200, height: 40 } as DOMRect);
    window.dispatchEvent(new Event("resize"));
    expect(headingFlyout()).toBe(flyout);
    expect([flyout.style.left, flyout.style.top]).toEqual(["20px", "254px"]);
  });

  test.for([
    { name: "centred above its button", anchor: { left: 300, top: 400, width: 40 }, at: { left: 220, top: 354 } },
    { name: "kept off the left edge", anchor: { left: 10, top: 400, width: 40 }, at: { left: 8, top: 354 } },
    { name: "kept off the right edge", anchor: { left: 980, top: 400, width: 40 }, at: { left: 792, top: 354 } },
    { name: "kept below the top", anchor: { left: 300, top: 20, width: 40 }, at: { left: 220, top: 8 } },
    { name: "rounded", anchor: { left: 300.3, top: 400.6, width: 41 }, at: { left: 221, top: 355 } },
  ])("placed $name", ({ anchor, at }) => {
    expect(flyoutPosition(anchor, { width: 200, height: 40 }, 1000)).toEqual(at);
  });
});

describe("setToolbarMode", () => {
  test("the current mode stores nothing and does not redraw", () => {
    renderToolbar(bar(), app);
    const drawn = bar().firstElementChild;
    const store = vi.fn();
    setToolbarMode(app, "actions", store);
    expect(store).not.toHaveBeenCalled();
    expect(bar().firstElementChild).toBe(drawn);
  });

  test("another mode is stored and drawn; the switch shows which is active", () => {
    renderToolbar(bar(), app);
    const store = vi.fn();
    setToolbarMode(app, "syntax", store);
    expect(store).toHaveBeenCalledWith("syntax");
    expect(app.toolbarModeValue).toBe("syntax");
    const modes = [...bar().querySelectorAll<HTMLButtonElement>(".qb-toolbar-mode")];
    expect(modes.map((b) => [b.textContent, b.title, b.getAttribute("aria-pressed")])).toEqual([
      ["<", "Quick actions", "false"],
      [">", "Markdown syntax", "true"],
    ]);
    expect(bar().querySelector(".qb-toolbar-modes")!.getAttribute("aria-label")).toBe("Toolbar contents");
  });

  test("stores through the Platform by default", () => {
    setToolbarMode(app, "syntax");
    expect(app.platform.setPref).toHaveBeenCalledWith("toolbarMode", "syntax");
  });

  test("the switch's buttons call the App's setToolbarMode", () => {
    renderToolbar(bar(), app);
    bar().querySelectorAll<HTMLButtonElement>(".qb-toolbar-mode")[1].click();
    expect(app.calls).toEqual([["setToolbarMode", "syntax"]]);
  });
});

describe("svgFromMarkup", () => {
  test.for([
    { name: "an icon", markup: '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M1 1"/></svg>', ok: true },
    { name: "two elements", markup: "<svg></svg><svg></svg>", ok: false },
    { name: "HTML", markup: "<img src=x>", ok: false },
  ])("$name", ({ markup, ok }) => {
    expect(svgFromMarkup(markup) !== null).toBe(ok);
  });

  test("drops scripts and event attributes", () => {
    const svg = svgFromMarkup('<svg onload="alert(1)"><script>alert(2)</script><path onclick="x()" d="M1 1"/></svg>')!;
    expect(svg.querySelector("script")).toBeNull();
    expect(svg.getAttribute("onload")).toBeNull();
    expect(svg.querySelector("path")!.getAttribute("onclick")).toBeNull();
  });
});
