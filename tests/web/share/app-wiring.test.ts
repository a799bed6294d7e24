// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { App } from "../../../web/src/app";
import { laterStart, recordToasts, removeShell } from "../app/fixture";
import type { FakeShell } from "../platform/fake-shell";

const CHAT = { id: "/home/u/.local/share/applications/wechat.desktop", label: "微信" };
let shell: FakeShell;
let toasts: unknown[][];

beforeEach(() => {
  shell = laterStart();
  toasts = recordToasts();
});

afterEach(removeShell);

test("the started App shares the active document's text with a detected chat application", async () => {
  shell.answer("share_targets", [CHAT]);
  shell.answer("share_to", "focused");
  const written: string[] = [];
  vi.spyOn(navigator.clipboard, "writeText").mockImplementation(async (text: string) => void written.push(text));
  const app = new App();
  await app.init();
  expect(app.state.share).toEqual({ osSheet: false, targets: [CHAT] });

  app.setDocumentText("# Plan\n\n- ship *it*\n");
  expect(app.shareDocument(CHAT.id)).toBeUndefined();
  await vi.waitFor(() => expect(toasts).toEqual([["share.focused", { name: "微信" }]]));
  expect(written).toEqual(["Plan\n\nship it"]);
  expect(shell.argsOf("share_to")).toEqual({ targetId: CHAT.id });
});

test("share_document answers at once, also with no document open", async () => {
  const app = new App();
  await app.init();
  await app.closeDocument(app.state.activeId!, true);
  expect(app.state.docs).toEqual([]);
  expect(await app.invokeAction("share_document", { target: CHAT.id })).toEqual({ shared: true });
  expect(shell.invokedNames()).not.toContain("share_to");
});
