// @vitest-environment happy-dom
// The privacy consent at start, the welcome, the tutorial and the About box, through the App
// with a scripted native side, and the dialogs on their own.
import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { App, setToastHook } from "../../../web/src/app";
import { APP_VERSION } from "../../../web/src/info";
import { aboutRows, buildTutorialContents, policySections, showPrivacyDialog } from "../../../web/src/info/dialogs";
import { closeDialog } from "../../../web/src/shell/modal";
import { setUiLanguage, translate } from "../../../web/src/shell/i18n/translate";
import type { FakeShell } from "../platform/fake-shell";
import { installShell, mountShell } from "../app/fixture";

let shell: FakeShell;

/** The App's preference reads and writes go into the shell's log, so one list shows the whole order. */
function recordPrefs(app: App): void {
  const platform = app.platform as Required<Pick<App["platform"], "getPref" | "setPref">>;
  const getPref = platform.getPref.bind(platform);
  const setPref = platform.setPref.bind(platform);
  vi.spyOn(platform, "getPref").mockImplementation((key) => {
    shell.log.push(`get:${key}`);
    return getPref(key);
  });
  vi.spyOn(platform, "setPref").mockImplementation((key, value) => {
    shell.log.push(`set:${key}=${value.slice(0, 20)}`);
    return setPref(key, value);
  });
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function until<T>(what: string, fn: () => T | null | undefined): Promise<T> {
  for (let i = 0; i < 200; i++) {
    const value = fn();
    if (value) return value;
    await settle();
  }
  throw new Error(`timed out waiting for ${what}`);
}

const dialog = () => document.querySelector<HTMLElement>("#dialog-host .qb-dialog");
const button = (selector: string) => document.querySelector<HTMLButtonElement>(`#dialog-host ${selector}`);
const escape = () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));

beforeEach(() => {
  localStorage.clear();
  mountShell();
  const host = document.createElement("div");
  host.id = "dialog-host";
  document.body.append(host);
  shell = installShell();
  shell.answer("start_mcp_server", { port: 47123 });
  setToastHook(() => {});
  setUiLanguage("zh-CN");
});

afterEach(() => {
  closeDialog();
  vi.restoreAllMocks();
  setToastHook(null);
  delete window.__QB_SHELL__;
});

describe("consent at start", () => {
  test.for([
    { name: "a fresh profile", stored: null },
    { name: "an older policy's consent", stored: "2025-01-01" },
  ])("$name: a refusal closes the program having read and stored nothing else", async ({ stored }) => {
    if (stored) localStorage.setItem("quillbook.privacyConsent", stored);
    const app = new App();
    recordPrefs(app);
    vi.spyOn(app.editor.view, "focus").mockImplementation(() => {});
    const started = app.init();
    await until("the consent form", () => button('[data-privacy="disagree"]'));
    // No close button; Escape and the backdrop do nothing.
    expect(dialog()!.querySelector(".qb-dialog-close")).toBeNull();
    escape();
    document.querySelector(".qb-dialog-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(dialog()).not.toBeNull();
    expect(document.activeElement).toBe(button('[data-privacy="agree"]'));
    const before = shell.log.length;
    button('[data-privacy="disagree"]')!.click();
    await started;
    expect(shell.log.slice(0, 2)).toEqual(["get:runLog", "get:privacyConsent"]);
    expect(shell.log.slice(before)).toEqual(["invoke:close_app"]);
    expect(dialog()).toBeNull();
    expect(app.state.docs).toEqual([]);
  });

  test("agreeing stores the version before anything else is read, and the start goes on", async () => {
    const app = new App();
    recordPrefs(app);
    vi.spyOn(app.editor.view, "focus").mockImplementation(() => {});
    const started = app.init();
    (await until("the consent form", () => button('[data-privacy="agree"]'))).click();
    await started;
    const consent = shell.log.indexOf("set:privacyConsent=2026-10-18");
    expect(consent).toBeGreaterThan(0);
    expect(consent).toBeLessThan(shell.log.indexOf("get:theme"));
    expect(app.state.docs).toHaveLength(1);
    // The welcome of a first start is the dialog now open.
    expect(button('[data-welcome="start"]')).not.toBeNull();
  });

  test("a profile that agreed sees no consent form", async () => {
    localStorage.setItem("quillbook.privacyConsent", "2026-10-18");
    localStorage.setItem("quillbook.onboardingSeen", "on");
    const app = new App();
    await app.init();
    expect(dialog()).toBeNull();
  });
});

describe("the welcome", () => {
  async function started(): Promise<App> {
    localStorage.setItem("quillbook.privacyConsent", "2026-10-18");
    const app = new App();
    vi.spyOn(app.editor.view, "focus").mockImplementation(() => {});
    await app.init();
    await until("the welcome", () => button('[data-welcome="start"]'));
    return app;
  }

  test.for([
    { name: "Escape", leave: () => escape() },
    { name: "the close button", leave: () => button(".qb-dialog-close")!.click() },
    { name: "Get started", leave: () => button('[data-welcome="start"]')!.click() },
    { name: "a press on the backdrop", leave: () => document.querySelector(".qb-dialog-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })) },
  ])("leaving it with $name records it as seen; the next start shows none", async ({ leave }) => {
    await started();
    expect(document.activeElement).toBe(button('[data-welcome="start"]'));
    leave();
    expect(dialog()).toBeNull();
    expect(localStorage.getItem("quillbook.onboardingSeen")).toBe("on");
    await new App().init();
    expect(dialog()).toBeNull();
  });

  test("'Open tutorial' records it as seen and opens the tutorial", async () => {
    await started();
    button('[data-welcome="tutorial"]')!.click();
    expect(localStorage.getItem("quillbook.onboardingSeen")).toBe("on");
    await until("the tutorial", () => document.querySelector(".qb-tutorial-toc"));
  });
});

describe("the tutorial", () => {
  test.for([
    { lang: "zh-CN", title: "十五分钟学会 Markdown" },
    { lang: "en", title: "Markdown in fifteen minutes" },
    { lang: "de", title: "Markdown in fifteen minutes" },
    { lang: "fr", title: "Markdown in fifteen minutes" },
  ] as const)("in $lang shows $title with eighteen contents links that scroll inside the dialog", async ({ lang, title }) => {
    localStorage.setItem("quillbook.privacyConsent", "2026-10-18");
    localStorage.setItem("quillbook.onboardingSeen", "on");
    localStorage.setItem("quillbook.lang", lang);
    const app = new App();
    await app.init();
    await app.showTutorial();
    const body = await until("the tutorial", () => document.querySelector<HTMLElement>(".qb-tutorial-content"));
    expect(body.querySelector("h1")!.textContent).toBe(title);
    const links = Array.from(body.querySelectorAll<HTMLAnchorElement>(".qb-tutorial-toc a"));
    expect(links).toHaveLength(18);
    expect(links.map((a) => a.getAttribute("href"))).toEqual(Array.from({ length: 18 }, (_, i) => `#tutorial-h-${i + 1}`));
    expect(links.map((a) => a.textContent)).toEqual(Array.from(body.querySelectorAll("h2"), (h) => h.textContent));
    expect(Array.from(body.querySelectorAll("p")).some((p) => p.textContent?.trim() === "[[TOC]]")).toBe(false);
    expect(document.activeElement?.textContent).toBe(translate("about.close"));

    const target = body.querySelector<HTMLElement>("#tutorial-h-12")!;
    const scrolled = vi.fn();
    target.scrollIntoView = scrolled;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    links[11]!.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(scrolled).toHaveBeenCalledWith({ behavior: "smooth", block: "start" });
  });

  test("without level-2 headings the marker paragraph goes and no box is made", () => {
    const root = document.createElement("div");
    root.innerHTML = "<h1>T</h1><p>[[TOC]] </p><p>text</p>";
    expect(buildTutorialContents(root)).toBe(0);
    expect(root.innerHTML).toBe("<h1>T</h1><p>text</p>");
  });
});

describe("the policy and the About box", () => {
  test("ten sections; the reading form opens nothing without an address, and Escape closes it", () => {
    expect(policySections()).toHaveLength(10);
    const opened = vi.fn();
    const closed = vi.fn();
    showPrivacyDialog({ onOpenExternal: opened, onClose: closed });
    expect(button('[data-privacy="online"]')!.disabled).toBe(true);
    expect(document.activeElement).toBe(button('[data-privacy="close"]'));
    expect(document.querySelector(".qb-privacy-online")).toBeNull();
    escape();
    expect(dialog()).toBeNull();
    expect(closed).toHaveBeenCalledTimes(1);
    expect(opened).not.toHaveBeenCalled();
  });

  test("the About box shows only the rows the product names, the version among them", () => {
    expect(aboutRows()).toEqual([["about.version", "v1.3.10"]]);
    const pkg = JSON.parse(readFileSync("package.json", "utf8")) as { version: string };
    expect(APP_VERSION).toBe(pkg.version);
  });
});
