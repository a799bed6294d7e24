// @vitest-environment happy-dom
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, test } from "vitest";
import { App, keepAppHeight, renderStartFailure } from "../../../web/src/app";

const CSP =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; font-src 'self' data:; worker-src 'self' blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'";

afterEach(() => {
  document.documentElement.style.removeProperty("--app-height");
});

describe("index.html", () => {
  const html = readFileSync(path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../web/index.html"), "utf8");
  // Parsed inside a template, whose content is inert: nothing is fetched or run.
  const template = document.createElement("template");
  template.innerHTML = html;
  const page = template.content;

  test("has the exact policy and one external module script", () => {
    const meta = page.querySelector('meta[http-equiv="Content-Security-Policy"]');
    expect(meta?.getAttribute("content")).toBe(CSP);
    const scripts = [...page.querySelectorAll("script")];
    expect(scripts).toHaveLength(1);
    expect(scripts[0].getAttribute("type")).toBe("module");
    expect(scripts[0].getAttribute("src")).toBeTruthy();
    expect(scripts[0].textContent).toBe("");
    expect(html).toMatch(/<html lang="zh-CN">/);
    expect(page.querySelector("title")?.textContent).toBe("Quillbook");
  });

  test("holds everything the App's constructor needs, inside #app", () => {
    document.body.replaceChildren(page.getElementById("app")!.cloneNode(true));
    expect(() => new App()).not.toThrow();
    const app = document.getElementById("app")!;
    for (const id of ["menubar", "toolbar", "tabbar", "tab-actions", "statusbar", "preview", "panes", "outline", "viewbar", "pane-handle", "editor"]) {
      expect(app.querySelector(`#${id}`), id).not.toBeNull();
    }
    expect(document.querySelector("#panes > * #editor")).not.toBeNull();
    expect(document.getElementById("outline")!.hidden).toBe(true);
  });
});

describe("start failure block", () => {
  test("shows the error as text in an empty #app", () => {
    const app = document.createElement("div");
    const added = renderStartFailure(app, new Error('<img src=x onerror="alert(1)">'));
    expect(added).toBe(true);
    expect(app.querySelector("img")).toBeNull();
    expect(app.querySelector("pre")!.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(app.textContent).toContain("启动失败 / Failed to start");
  });

  test("leaves a populated #app alone", () => {
    const app = document.createElement("div");
    app.append(document.createElement("nav"));
    expect(renderStartFailure(app, "bridge gone")).toBe(false);
    expect(app.children).toHaveLength(1);
  });
});

describe("keepAppHeight", () => {
  function fakeWindow(height: number | null, innerHeight = 600) {
    const viewport = height === null ? null : Object.assign(new EventTarget(), { height });
    const win = Object.assign(new EventTarget(), { visualViewport: viewport, innerHeight, document });
    return { win: win as unknown as Window, viewport };
  }
  const current = () => document.documentElement.style.getPropertyValue("--app-height");

  test("follows the visual viewport, rounded, on its resize and scroll", () => {
    const { win, viewport } = fakeWindow(700.4);
    const stop = keepAppHeight(win);
    expect(current()).toBe("700px");
    viewport!.height = 500.6;
    viewport!.dispatchEvent(new Event("resize"));
    expect(current()).toBe("501px");
    viewport!.height = 480;
    viewport!.dispatchEvent(new Event("scroll"));
    expect(current()).toBe("480px");
    stop();
  });

  test("uses the inner height without a visual viewport and skips a zero height", () => {
    const { win } = fakeWindow(null, 812);
    const stop = keepAppHeight(win);
    expect(current()).toBe("812px");
    (win as unknown as { innerHeight: number }).innerHeight = 0;
    win.dispatchEvent(new Event("resize"));
    expect(current()).toBe("812px");
    (win as unknown as { innerHeight: number }).innerHeight = 640;
    win.dispatchEvent(new Event("orientationchange"));
    expect(current()).toBe("640px");
    stop();
  });
});
