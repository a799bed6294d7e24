// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setToastHook } from "../../../web/src/app";
import type { Document } from "../../../web/src/app/types";
import type { Platform, ShareTarget } from "../../../web/src/platform";
import { copyDocumentAs, detectShareCapabilities, shareDocument, shareViaPlatform, type ShareDeps } from "../../../web/src/share";

const CHAT: ShareTarget = { id: "/home/u/.local/share/applications/wechat.desktop", label: "微信" };
const payload = { title: "t", markdown: "**m**", text: "m" };

let toasts: unknown[][];
beforeEach(() => {
  toasts = [];
  setToastHook((key, params) => toasts.push(params ? [key, params] : [key]));
});
afterEach(() => setToastHook(null));

/** A platform whose shareTo answers `answer`, and share dependencies that record what they got. */
function fakes(answer: "focused" | "launched" | null, copies = true, sheet: "none" | "ok" | "rejects" = "none") {
  const calls: string[] = [];
  const platform = {
    kind: "test",
    shareTo: vi.fn(async (id: string) => {
      calls.push(`shareTo:${id}`);
      return answer;
    }),
  } as unknown as Platform;
  const deps: ShareDeps = {
    copy: async (text) => {
      calls.push(`copy:${text}`);
      return copies;
    },
    webShare:
      sheet === "none"
        ? null
        : async (data) => {
            calls.push(`sheet:${data.title}|${data.text}`);
            if (sheet === "rejects") throw new DOMException("Share canceled", "AbortError");
          },
  };
  return { platform, deps, calls };
}

describe("shareViaPlatform", () => {
  test.for([
    { name: "a raised application", target: CHAT, answer: "focused", copies: true, sheet: "ok", outcome: { kind: "target", label: "微信", focused: true }, calls: ["copy:m", `shareTo:${CHAT.id}`] },
    { name: "a started application", target: CHAT, answer: "launched", copies: true, sheet: "none", outcome: { kind: "target", label: "微信", focused: false }, calls: ["copy:m", `shareTo:${CHAT.id}`] },
    { name: "the native side failed after the copy", target: CHAT, answer: null, copies: true, sheet: "none", outcome: { kind: "copied" }, calls: ["copy:m", `shareTo:${CHAT.id}`] },
    { name: "a failed copy raises nothing", target: CHAT, answer: "focused", copies: false, sheet: "none", outcome: { kind: "failed" }, calls: ["copy:m"] },
    { name: "no target, a share sheet", target: null, answer: null, copies: true, sheet: "ok", outcome: { kind: "sheet" }, calls: ["sheet:t|m"] },
    { name: "no target, the sheet closed", target: null, answer: null, copies: true, sheet: "rejects", outcome: { kind: "cancelled" }, calls: ["sheet:t|m"] },
    { name: "no target, no sheet", target: null, answer: null, copies: true, sheet: "none", outcome: { kind: "copied" }, calls: ["copy:m"] },
    { name: "no target, no sheet, no copy", target: null, answer: null, copies: false, sheet: "none", outcome: { kind: "failed" }, calls: ["copy:m"] },
  ] as const)("$name", async ({ target, answer, copies, sheet, outcome, calls }) => {
    const f = fakes(answer, copies, sheet);
    expect(await shareViaPlatform(f.platform, payload, target, f.deps)).toEqual(outcome);
    expect(f.calls).toEqual(calls);
  });
});

describe("detectShareCapabilities", () => {
  test.for([
    { name: "the native answer", platform: { shareTargets: async () => [CHAT] }, targets: [CHAT] },
    { name: "a failing command", platform: { shareTargets: async () => Promise.reject(new Error("x")) }, targets: [] },
    { name: "no such method", platform: {}, targets: [] },
    { name: "records that are no targets are dropped", platform: { shareTargets: async () => [CHAT, { id: 1, label: "x" }, null, "s"] }, targets: [CHAT] },
  ])("$name", async ({ platform, targets }) => {
    expect(await detectShareCapabilities({ kind: "test", ...platform } as unknown as Platform, null)).toEqual({ osSheet: false, targets });
  });

  test("a share sheet where the web view has Web Share", async () => {
    expect((await detectShareCapabilities({ kind: "test" } as Platform, async () => {})).osSheet).toBe(true);
  });
});

describe("the App's share and copy", () => {
  const doc = (mode: "markdown" | "plain", text: string): Document => ({ id: 1, name: "notes.md", mode, text } as Document);
  function app(active: Document | null, selection: string, platform: Platform) {
    return {
      state: { share: { osSheet: false, targets: [CHAT] }, previewBreaks: true },
      platform,
      editor: { getSelection: () => selection },
      active: () => active,
    };
  }

  test.for([
    { name: "focused", answer: "focused", toast: ["share.focused", { name: "微信" }] },
    { name: "launched", answer: "launched", toast: ["share.launched", { name: "微信" }] },
    { name: "not raised", answer: null, toast: ["share.copied"] },
  ] as const)("a share to a listed target that ends $name", async ({ answer, toast }) => {
    const f = fakes(answer);
    await shareDocument(app(doc("markdown", "# A\n\nb"), "", f.platform), CHAT.id, f.deps);
    expect(f.calls).toEqual(["copy:A\nb", `shareTo:${CHAT.id}`]);
    expect(toasts).toEqual([toast]);
  });

  test("an id that is not among the targets shares without a target", async () => {
    const f = fakes("focused");
    const outcome = await shareDocument(app(doc("plain", "x"), "", f.platform), "/usr/bin/sh", f.deps);
    expect(outcome).toEqual({ kind: "copied" });
    expect(f.calls).toEqual(["copy:x"]);
    expect(toasts).toEqual([["share.copied"]]);
  });

  test("a cancelled sheet shows nothing; a failed copy says so", async () => {
    const cancelled = fakes(null, true, "rejects");
    await shareDocument(app(doc("plain", "x"), "", cancelled.platform), undefined, cancelled.deps);
    expect(toasts).toEqual([]);
    const failed = fakes("focused", false);
    await shareDocument(app(doc("plain", "x"), "", failed.platform), CHAT.id, failed.deps);
    expect(toasts).toEqual([["share.copyFailed"]]);
  });

  test("without an active document nothing happens", async () => {
    const f = fakes("focused");
    expect(await shareDocument(app(null, "", f.platform), CHAT.id, f.deps)).toBeNull();
    expect(await copyDocumentAs(app(null, "", f.platform), "text", f.deps.copy)).toBeNull();
    expect(f.calls).toEqual([]);
    expect(toasts).toEqual([]);
  });

  test.for([
    { name: "Markdown of a selection is its source exactly", mode: "markdown", kind: "markdown", selection: " **b** \n", copied: " **b** \n" },
    { name: "text of a selection is its rendered text", mode: "markdown", kind: "text", selection: "**b**  $x$", copied: "b  x" },
    { name: "text of a plain document is its text unchanged", mode: "plain", kind: "text", selection: "", copied: "# a  \n\n\n\n*b*" },
  ] as const)("copy as: $name", async ({ mode, kind, selection, copied }) => {
    const f = fakes(null);
    expect(await copyDocumentAs(app(doc(mode, "# a  \n\n\n\n*b*"), selection, f.platform), kind, f.deps.copy)).toBe(true);
    expect(f.calls).toEqual([`copy:${copied}`]);
    expect(toasts).toEqual([["share.copied"]]);
  });

  test("a copy that fails says so", async () => {
    expect(await copyDocumentAs(app(doc("plain", "x"), "", {} as Platform), "markdown", async () => false)).toBe(false);
    expect(toasts).toEqual([["share.copyFailed"]]);
  });
});
