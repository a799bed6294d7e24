import { setToastHook } from "../../../web/src/app/hooks";
import { FakeShell } from "../platform/fake-shell";

/** The ids the App's constructor looks up. */
export const SHELL_IDS = [
  "menubar",
  "toolbar",
  "tabbar",
  "tab-actions",
  "statusbar",
  "preview",
  "panes",
  "outline",
  "viewbar",
  "pane-handle",
] as const;

/** Mounts a bare page shell (all constructor elements plus the editor) into the body. */
export function mountShell(skip?: string): HTMLElement {
  document.body.replaceChildren();
  const app = document.createElement("div");
  app.id = "app";
  for (const id of [...SHELL_IDS, "editor"]) {
    if (id === skip) continue;
    const el = document.createElement("div");
    el.id = id;
    app.append(el);
  }
  document.body.append(app);
  return app;
}

/** Installs a fresh fake shell API as the page's global and answers it. */
export function installShell(): FakeShell {
  const shell = new FakeShell();
  window.__QB_SHELL__ = shell;
  return shell;
}

/**
 * A profile whose user agreed to the privacy policy and has left the welcome, as every
 * start after the first: the start then neither waits for consent nor shows the welcome.
 */
export function agreedProfile(): void {
  // Through the prototype: happy-dom keeps the first method it hands out for a storage, and
  // tests that spy on Storage.prototype must still see the later calls.
  Storage.prototype.setItem.call(localStorage, "quillbook.privacyConsent", "2026-10-18");
  Storage.prototype.setItem.call(localStorage, "quillbook.onboardingSeen", "on");
}

/**
 * The page before a later start of the App: an emptied profile that has agreed, the bare
 * shell mounted by `mount`, and a fresh fake native side whose MCP relay binds its first port.
 */
export function laterStart(mount: () => unknown = mountShell): FakeShell {
  localStorage.clear();
  agreedProfile();
  mount();
  const shell = installShell();
  shell.answer("start_mcp_server", { port: 47123 });
  return shell;
}

/** Collects every toast the page shows, as [key] or [key, params]. */
export function recordToasts(): unknown[][] {
  const toasts: unknown[][] = [];
  setToastHook((key, params) => toasts.push(params ? [key, params] : [key]));
  return toasts;
}

/** Undoes the toast hook and the fake native side of a test. */
export function removeShell(): void {
  setToastHook(null);
  delete window.__QB_SHELL__;
}

/** Lets the event callbacks' un-awaited promises run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
