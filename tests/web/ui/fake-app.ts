import { vi } from "vitest";
import { createInitialState } from "../../../web/src/app/state";
import type { Document } from "../../../web/src/app/types";
import type { UiApp, UiCommandName } from "../../../web/src/ui";

const ELEMENTS = {
  menubarEl: "menubar",
  toolbarEl: "toolbar",
  tabbarEl: "tabbar",
  tabActionsEl: "tab-actions",
  statusEl: "statusbar",
  previewEl: "preview",
  panesEl: "panes",
  outlineEl: "outline",
  viewbarEl: "viewbar",
  handleEl: "pane-handle",
} as const;

/** Mounts the page's bars, panes and hosts into the body, as index.html lays them out. */
export function mountPage(): void {
  document.body.innerHTML = `
    <div id="app">
      <nav id="menubar"></nav><div id="toolbar"></div>
      <main><aside id="outline" hidden></aside>
        <div><div id="tabbar"></div><div id="tab-actions"></div><div id="viewbar"></div></div>
        <div id="panes" data-view="edit">
          <section class="qb-pane qb-pane-editor"><div id="editor"></div></section>
          <div id="pane-handle"></div>
          <section class="qb-pane qb-pane-preview"><article id="preview"></article></section>
        </div>
      </main>
      <footer id="statusbar"></footer>
    </div>
    <div id="dialog-host"></div><div id="contextmenu-host"></div><div id="toast-host"></div>`;
}

let nextId = 0;

/** A document record with defaults; `modified` makes its saved text differ. */
export function doc(fields: Partial<Document> & { modified?: boolean } = {}): Document {
  const { modified, ...rest } = fields;
  nextId++;
  const text = rest.text ?? "";
  return {
    id: nextId,
    name: `doc${nextId}.md`,
    path: null,
    mode: "markdown",
    encoding: "utf-8",
    eol: "lf",
    text,
    savedText: modified ? text + "~" : text,
    viewMode: "edit",
    auto: false,
    lossy: false,
    ...rest,
  };
}

export type FakeApp = UiApp & {
  calls: [string, ...unknown[]][];
  narrowMatches: boolean;
};

/**
 * A stand-in App over the mounted page. Each name in `commands` becomes a method that
 * records its call in `calls`; any other command is missing, as a feature not built yet.
 */
export function fakeApp(commands: readonly UiCommandName[] = [], docs: Document[] = []): FakeApp {
  const state = createInitialState();
  state.docs = docs;
  state.platformKind = "desktop";
  state.activeId = docs[0]?.id ?? 0;
  const calls: [string, ...unknown[]][] = [];
  const app = {
    state,
    calls,
    narrowMatches: false,
    platform: { kind: "desktop", setPref: vi.fn(async () => {}) },
    registry: { toolbarButtons: () => [] },
    editor: null,
    coarse: { matches: false },
    toolbarModeValue: "actions",
    active: () => state.docs.find((d) => d.id === state.activeId) ?? null,
    canQuit: () => true,
    randomToken: () => "0".repeat(32),
  } as unknown as FakeApp;
  Object.defineProperty(app, "narrow", { get: () => ({ matches: app.narrowMatches }) });
  for (const [member, id] of Object.entries(ELEMENTS)) {
    Object.defineProperty(app, member, { get: () => document.getElementById(id) });
  }
  for (const name of commands) {
    (app as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => {
      calls.push([name, ...args]);
    };
  }
  return app;
}

/** The visible label texts of a drop-down's direct entries, separators as "—". */
export function entryLabels(list: Element): string[] {
  return [...list.children].map((child) => {
    if (child.classList.contains("qb-menu-sep")) return "—";
    const button = child.matches("button") ? child : child.firstElementChild;
    return button?.querySelector(".qb-menu-label")?.textContent ?? "?";
  });
}

/** Sets the window's inner width for layout decisions. */
export function setWindowWidth(width: number): void {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
}
