// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { App } from "../../../web/src/app";
import {
  CAPTURE_PROMPT_MS,
  clipboardPreview,
  diagnosticsLines,
  handleClipboardWatch,
  openClipboardPayload,
  readClipboardAndOpen,
  showCapturePrompt,
  showPendingCapture,
  type CaptureApp,
} from "../../../web/src/capture";
import { DesktopPlatform, type ClipboardCapture } from "../../../web/src/platform";
import { setUiLanguage } from "../../../web/src/shell";
import { installShell, laterStart, recordToasts, removeShell, settle } from "../app/fixture";
import type { FakeShell } from "../platform/fake-shell";

const MARKDOWN = "# Plan\n\n- one\n- two\n\n```\ncode\n```";

function capture(over: Partial<ClipboardCapture> = {}): ClipboardCapture {
  return {
    text: MARKDOWN,
    html: null,
    hasRtf: false,
    formats: ["text"],
    sourceProcess: "gedit",
    sourceTitle: null,
    excluded: false,
    reason: null,
    capturedAt: 0,
    ...over,
  };
}

let shell: FakeShell;
let toasts: unknown[][];
let opened: { name?: string | null; text?: string | null }[];

function fakeApp(over: Partial<CaptureApp["state"]> = {}): CaptureApp {
  return {
    state: { clipboardWatch: true, clipboardMinChars: 20, ...over },
    pendingCapture: null,
    platform: new DesktopPlatform({ shell: () => shell }),
    createDocument: (args) => {
      opened.push(args);
      return opened.length;
    },
  };
}

const prompt = () => document.querySelector(".capture-toast");

beforeEach(() => {
  setUiLanguage("en");
  document.body.replaceChildren();
  shell = installShell();
  toasts = recordToasts();
  opened = [];
});

afterEach(() => {
  vi.useRealTimers();
  removeShell();
  setUiLanguage("zh-CN");
});

describe("watched captures", () => {
  test.for([
    { name: "watching off changes nothing", over: {}, state: { clipboardWatch: false }, kept: "untouched", shown: false },
    { name: "15 characters under a minimum of 20", over: { text: "# fifteen chars" }, state: {}, kept: false, shown: false },
    { name: "the same with no minimum", over: { text: "# fifteen chars", sourceTitle: "Claude" }, state: { clipboardMinChars: 0 }, kept: true, shown: true },
    { name: "code is never offered", over: { text: "a = 1;\nb = 2;", sourceTitle: "Claude" }, state: {}, kept: false, shown: false },
    { name: "rich text from Word is not offered", over: { hasRtf: true, sourceProcess: "WINWORD" }, state: {}, kept: false, shown: false },
    { name: "excluded", over: { excluded: true }, state: {}, kept: false, shown: false },
    { name: "Markdown from anywhere", over: {}, state: {}, kept: true, shown: true },
  ])("$name", async ({ over, state, kept, shown }) => {
    const app = fakeApp(state);
    const before = capture({ text: "earlier" });
    app.pendingCapture = before;
    shell.answer("main_is_active", false);
    const c = capture(over);
    await handleClipboardWatch(app, c);
    if (kept === "untouched") expect(app.pendingCapture).toBe(before);
    else expect(app.pendingCapture).toBe(kept ? c : null);
    // Brought to the front later: the focus listener offers what waits.
    showPendingCapture(app);
    expect(prompt() !== null).toBe(shown && kept === true);
    expect(app.pendingCapture).toBeNull();
  });

  test("with the main window active the prompt shows at once, and Open opens the capture", async () => {
    const app = fakeApp();
    shell.answer("main_is_active", true);
    await handleClipboardWatch(app, capture());
    expect(app.pendingCapture).toBeNull();
    const box = prompt() as HTMLElement;
    expect(box.getAttribute("role")).toBe("status");
    expect(box.querySelector(".capture-toast-title")?.textContent).toBe("Markdown from gedit detected");
    expect(box.querySelector(".capture-toast-preview")?.textContent).toBe("# Plan");
    const buttons = Array.from(box.querySelectorAll("button")).map((b) => b.className);
    expect(buttons).toEqual(["capture-toast-ignore", "capture-toast-open"]);
    (box.querySelector(".capture-toast-open") as HTMLButtonElement).click();
    expect(prompt()).toBeNull();
    expect(opened).toEqual([{ name: expect.stringMatching(/^gedit \d\d-\d\d\.md$/), text: MARKDOWN }]);
  });

  test("a failed main_is_active falls back to the page's own focus", async () => {
    const app = fakeApp();
    shell.reject("main_is_active", "boom");
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    await handleClipboardWatch(app, capture());
    expect(app.pendingCapture).not.toBeNull();
    expect(prompt()).toBeNull();
  });
});

describe("the in-page prompt", () => {
  test("goes after 9 s; a second replaces the first; Ignore removes it", () => {
    vi.useFakeTimers();
    const onOpen = vi.fn();
    showCapturePrompt({ source: "A", preview: "p", onOpen });
    const second = showCapturePrompt({ source: "B", preview: "<b>q</b>", onOpen });
    expect(document.querySelectorAll(".capture-toast")).toHaveLength(1);
    expect(second.querySelector(".capture-toast-preview")?.textContent).toBe("<b>q</b>");
    expect(second.querySelector("b")).toBeNull();
    vi.advanceTimersByTime(CAPTURE_PROMPT_MS - 1);
    expect(prompt()).toBe(second);
    vi.advanceTimersByTime(1);
    expect(prompt()).toBeNull();
    const third = showCapturePrompt({ source: "C", preview: "", onOpen });
    (third.querySelector(".capture-toast-ignore") as HTMLButtonElement).click();
    expect(prompt()).toBeNull();
    expect(onOpen).not.toHaveBeenCalled();
  });

  test.for([
    { text: "\n  \n  first line  \nsecond", preview: "first line" },
    { text: "x".repeat(89), preview: "x".repeat(88) + "…" },
    { text: " \r\n ", preview: "" },
  ])("preview of $text", ({ text, preview }) => {
    expect(clipboardPreview(text)).toBe(preview);
  });
});

describe("opening a capture", () => {
  test.for([
    { name: "Markdown", over: {}, name2: /\.md$/, toast: "clipboard.openedMarkdown" },
    { name: "Word with RTF and Markdown lines opens as .txt", over: { hasRtf: true, sourceProcess: "WINWORD", text: "- a\n- b", html: "<p>x</p>" }, name2: /^Word .*\.txt$/, toast: "clipboard.openedRich" },
    { name: "converted HTML is .md whatever its kind", over: { text: "Hello", html: "<p>Hello <b>x</b></p>" }, name2: /\.md$/, toast: "clipboard.cleaned" },
    { name: "code is never converted", over: { text: "a = 1;\r\nb\t=\t2;", html: "<p>no</p>" }, name2: /\.txt$/, toast: "clipboard.openedPlain" },
  ])("$name", ({ over, name2, toast }) => {
    const app = fakeApp();
    openClipboardPayload(app, capture(over));
    expect(opened).toHaveLength(1);
    expect(opened[0].name).toMatch(name2);
    expect(toasts.at(-1)?.[0]).toBe(toast);
    if (over.text?.startsWith("a = 1")) expect(opened[0].text).toBe(over.text);
  });

  test("excluded and empty captures open nothing", () => {
    const app = fakeApp();
    app.pendingCapture = capture();
    openClipboardPayload(app, capture({ excluded: true, sourceProcess: "keepassxc" }));
    openClipboardPayload(app, capture({ text: " ", html: "<p> </p>" }));
    expect(opened).toEqual([]);
    expect(app.pendingCapture).toBeNull();
    expect(toasts).toEqual([["clipboard.excluded", { source: "keepassxc" }], ["clipboard.empty"]]);
  });

  test("New from clipboard: nothing, a failure and a capture", async () => {
    const app = fakeApp();
    shell.answer("read_clipboard", null);
    await readClipboardAndOpen(app);
    shell.reject("read_clipboard", "剪贴板文本超过 2MB，已忽略");
    await readClipboardAndOpen(app);
    expect(toasts).toEqual([["clipboard.empty"], ["clipboard.empty"]]);
    shell = installShell();
    shell.answer("read_clipboard", capture());
    await readClipboardAndOpen(app);
    expect(opened).toHaveLength(1);
  });

  test("diagnostics", () => {
    expect(diagnosticsLines(capture({ sourceProcess: "claude", sourceTitle: null, formats: [], text: "**a**" }))).toEqual([
      "Source: Claude (claude)",
      "Window title: -",
      "Formats: -",
      "Markdown score: 1 [bold]",
      "Verdict: markdown",
      "Characters: 5",
    ]);
  });
});

describe("the App's capture wiring", () => {
  beforeEach(() => {
    shell = laterStart();
  });

  test("events, the focus offer, dismissal and the settings", async () => {
    const app = new App();
    await app.init();
    await app.loadCapture();
    app.state.clipboardWatch = true;
    shell.answer("main_is_active", false);
    shell.emit("clipboard-watch", capture());
    await settle();
    await settle();
    expect(app.pendingCapture).not.toBeNull();
    shell.emit("capture-toast-dismiss");
    expect(app.pendingCapture).toBeNull();

    shell.emit("clipboard-watch", capture());
    await settle();
    await settle();
    window.dispatchEvent(new Event("focus"));
    expect(shell.invokedNames()).toContain("capture_toast_close");
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(prompt()).not.toBeNull();

    const tabs = app.state.docs.length;
    shell.emit("clipboard-capture", capture({ text: "line\r\nnext\r\n", sourceProcess: "xclip" }));
    await settle();
    expect(app.state.docs.length).toBe(tabs + 1);
    shell.emit("clipboard-capture-error", "剪贴板里没有文本");

    app.toggleClipboardWatch();
    expect(shell.invokes.filter((c) => c.name === "set_clipboard_watch").at(-1)?.args).toEqual({ enabled: false });
    expect(localStorage.getItem("quillbook.clipboardWatch")).toBe("off");
    app.setClipboardMinChars(15);
    app.setClipboardMinChars(0);
    expect(app.state.clipboardMinChars).toBe(0);
    expect(localStorage.getItem("quillbook.clipboardMinChars")).toBe("0");
    expect(toasts.slice(-4)).toEqual([
      ["clipboard.openedPlain", { source: "xclip" }],
      ["clipboard.failed", { reason: "剪贴板里没有文本" }],
      ["msg.clipboardWatchOff"],
      ["msg.clipboardMinCharsOff"],
    ]);
  });

  test("paste: converted only in Markdown documents, with the module loaded", async () => {
    const app = new App();
    await app.init();
    await app.loadCapture();
    expect(app.handlePaste("Hello", "<p>Hello <b>x</b></p>")).toBe("Hello **x**");
    expect(app.handlePaste("- a", "<ul><li>a</li></ul>")).toBeNull();
    app.active()!.mode = "plain";
    app.active()!.auto = false;
    expect(app.handlePaste("Hello", "<p>Hello <b>x</b></p>")).toBeNull();
  });
});
