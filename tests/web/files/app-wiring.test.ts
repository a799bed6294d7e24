// @vitest-environment happy-dom
// The App's document methods over the real editor host and the desktop platform (with a
// scripted native side): the events reach the flows, and the two kinds of quit differ.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { App } from "../../../web/src/app";
import type { FakeShell } from "../platform/fake-shell";
import { laterStart, recordToasts, removeShell } from "../app/fixture";
import { settle } from "./fixture";

let shell: FakeShell;
let toasts: unknown[][];

beforeEach(() => {
  shell = laterStart();
  toasts = recordToasts();
});

afterEach(() => {
  vi.restoreAllMocks();
  removeShell();
});

/** An App started with one open file, "/d/a.md", holding "# A\r\n". */
async function withOpenFile(): Promise<App> {
  const app = new App();
  // happy-dom's DOM selection does not follow CodeMirror's, and a focused view reads it back.
  vi.spyOn(app.editor.view, "focus").mockImplementation(() => {});
  shell.answer("read_file_bytes", btoa("# A\r\n"));
  await app.init();
  shell.emit("open-file", "/d/a.md");
  for (let i = 0; i < 5; i++) await settle();
  return app;
}

test("an open-file event opens the file into the editor", async () => {
  const app = await withOpenFile();
  expect(app.active()).toMatchObject({ name: "a.md", path: "/d/a.md", text: "# A\n", eol: "crlf", mode: "markdown" });
  expect(app.editor.getValue()).toBe("# A\n");
  expect(toasts).toContainEqual(["msg.opened", { name: "a.md" }]);
});

test("typing reaches the document, and a save writes it back with its line ends", async () => {
  const app = await withOpenFile();
  app.insertText("b", "end");
  expect(app.active()!.text).toBe("# A\nb");
  expect(await app.save()).toBe(true);
  expect(shell.argsOf("write_file_bytes")).toEqual({ path: "/d/a.md", data: new TextEncoder().encode("# A\r\nb") });
});

test("a failing save stops the File menu's quit and the native side's alike", async () => {
  const app = await withOpenFile();
  app.insertText("unsaved", "end");
  shell.reject("write_file_bytes", "Permission denied (os error 13)");
  await app.quit();
  expect(shell.invokedNames()).not.toContain("close_app");
  expect(shell.invokedNames().filter((n) => n === "cancel_quit")).toHaveLength(1);
  expect(toasts).toContainEqual(["msg.quitSaveFailed", { name: "a.md" }]);
  // The tray, the close button and a signal all arrive as this event.
  shell.emit("tray-quit");
  for (let i = 0; i < 5; i++) await settle();
  expect(shell.invokedNames()).not.toContain("close_app");
  expect(shell.invokedNames().filter((n) => n === "cancel_quit")).toHaveLength(2);
  expect(app.active()!.text).toBe("# A\nunsaved");
});
