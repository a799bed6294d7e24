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
