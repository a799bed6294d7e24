// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { App } from "../../../web/src/app";
import type { FakeShell } from "../platform/fake-shell";
import { laterStart, mountShell, recordToasts, removeShell, settle, SHELL_IDS } from "./fixture";

let shell: FakeShell;
let toasts: unknown[][];

/** Records preference reads and writes into the shell's log, so one list shows the whole order. */
function recordStorage(): void {
  const getItem = Storage.prototype.getItem;
  const setItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, "getItem").mockImplementation(function (this: Storage, key: string) {
    shell.log.push(`get:${key.replace(/^quillbook\./, "")}`);
    return getItem.call(this, key);
  });
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
    shell.log.push(`set:${key.replace(/^quillbook\./, "")}`);
    return setItem.call(this, key, value);
  });
}

function store(values: Record<string, string>): void {
  for (const [key, value] of Object.entries(values)) localStorage.setItem(`quillbook.${key}`, value);
}

beforeEach(() => {
  // The MCP relay binds its first port unless a test says otherwise.
  shell = laterStart();
  toasts = recordToasts();
});

afterEach(() => {
  vi.restoreAllMocks();
  removeShell();
});

describe("constructor", () => {
  test.for(SHELL_IDS)("throws when #%s is missing", (id) => {
    mountShell(id);
    expect(() => new App()).toThrow(`Element #${id} not found`);
  });

  test("registers the formula plugin, whose button the menu bar shows", () => {
    const app = new App();
    expect(app.registry.toolbarButtons().map((b) => b.id)).toEqual(["formula"]);
    app.renderMenubar();
    expect(document.querySelector('#menubar [data-plugin="formula"]')?.getAttribute("aria-label")).toBe("插入公式");
  });

  test("takes the platform's kind and the page's elements", () => {
    const app = new App();
    expect(app.state.platformKind).toBe("desktop");
    expect(app.handleEl.id).toBe("pane-handle");
    expect(app.tabActionsEl.id).toBe("tab-actions");
    expect(app.statusEl.id).toBe("statusbar");
    expect(App.NARROW_QUERY).toBe("(max-width: 599px)");
    expect(shell.log).toEqual([]);
  });
});

describe("init", () => {
  test("runs its steps in order, with the startup file last", async () => {
    recordStorage();
    const app = new App();
    const opened: string[] = [];
    app.openPath = async (path) => {
      shell.log.push(`openPath:${path}`);
      opened.push(path);
    };
    shell.answer("take_startup_file", "/home/u/start.md");
    await app.init();
    expect(shell.log).toEqual([
      // The run log loads its stored entries before anything else, then the consent is checked.
      "get:runLog",
      "get:privacyConsent",
      ...[
        "theme", "lang", "wrap", "editorFontSize", "editorFontFamily", "editorCjkFont", "recent", "autoSave",
        "autoSaveInterval", "session", "spellEnabled", "spellWords", "spellIgnore", "previewBreaks", "bgDim",
        "bgFit", "bgName", "closeToTray", "clipboardWatch", "clipboardMinChars",
      ].map((k) => `get:${k}`),
      "invoke:set_close_to_tray",
      "invoke:autostart_status",
      "invoke:set_clipboard_watch",
      "invoke:set_clipboard_min_chars",
      // The native dialogs speak the page's language from the start.
      "invoke:set_interface_language",
      // The desktop's colour scheme: asked, not waited for.
      "listen:color-scheme-changed",
      "invoke:color_scheme",
      "listen:open-file",
      "listen:drag-drop",
      "listen:mcp-invoke",
      "listen:clipboard-capture",
      "listen:clipboard-capture-error",
      "listen:tray-quit",
      "listen:clipboard-watch",
      "listen:capture-toast-dismiss",
      "listen:clipboard-toast-error",
      "get:lanName",
      "get:lanToken",
      "get:lanOn",
      "get:outlineOn",
      "get:wireframeOn",
      "get:wireframeEdit",
      "set:lanToken",
      // The LAN routes are answered from here on; the addresses come in the background.
      "listen:lan-inbox",
      "invoke:lan_addresses",
      // The chat applications, awaited before the first render.
      "invoke:share_targets",
      "get:toolbarMode",
      // The MCP endpoint starts with a token made and stored first.
      "get:mcpToken",
      "set:mcpToken",
      "invoke:start_mcp_server",
      "get:onboardingSeen",
      "invoke:take_startup_file",
      "openPath:/home/u/start.md",
    ]);
    expect(opened).toEqual(["/home/u/start.md"]);
  });

  test("a first start with empty storage keeps the defaults and tells the native side", async () => {
    const app = new App();
    await app.init();
    expect(app.state).toMatchObject({
      theme: "pi",
      lang: "zh-CN",
      closeToTray: true,
      clipboardWatch: false,
      clipboardMinChars: 20,
      autostart: false,
      canPrint: true,
      mcp: { supported: true, running: true, endpoint: `http://127.0.0.1:47123/mcp/${localStorage.getItem("quillbook.mcpToken")}` },
      lan: { inboxSupported: true, outboxSupported: true },
      outline: false,
      wireframe: true,
      wireframeEdit: false,
    });
    expect(shell.argsOf("set_close_to_tray")).toEqual({ enabled: true });
    expect(shell.argsOf("set_clipboard_watch")).toEqual({ enabled: false });
    expect(shell.argsOf("set_clipboard_min_chars")).toEqual({ chars: 20 });
    expect(app.lanTokenValue).toMatch(/^[0-9a-f]{32}$/);
    expect(localStorage.getItem("quillbook.lanToken")).toBe(app.lanTokenValue);
    expect(app.toolbarModeValue).toBe("actions");
  });

  test("stored values reach the state and the native settings", async () => {
    store({
      theme: "dark",
      lang: "en",
      wrap: "off",
      editorFontSize: "48",
      bgDim: "2",
      bgName: "sky.png",
      spellEnabled: "on",
      spellWords: '["Quillbook"]',
      closeToTray: "off",
      clipboardWatch: "on",
      clipboardMinChars: "10",
      outlineOn: "1",
      wireframeOn: "0",
      wireframeEdit: "1",
      lanName: "  Desk  ",
      lanToken: "0123456789abcdef0123456789abcdef",
      toolbarMode: "syntax",
    });
    shell.answer("autostart_status", true);
    const app = new App();
    await app.init();
    expect(app.state).toMatchObject({
      theme: "dark",
      lang: "en",
      editor: { wrap: false, fontSize: 32, fontFamily: "system", cjkFont: "wenkai" },
      background: { active: false, name: "sky.png", dim: 0.85, fit: "cover" },
      spell: { enabled: true, words: ["Quillbook"], ignore: [] },
      closeToTray: false,
      clipboardWatch: true,
      clipboardMinChars: 10,
      autostart: true,
      outline: true,
      wireframe: false,
      wireframeEdit: true,
    });
    expect(shell.argsOf("set_close_to_tray")).toEqual({ enabled: false });
    expect(shell.argsOf("set_clipboard_watch")).toEqual({ enabled: true });
    expect(shell.argsOf("set_clipboard_min_chars")).toEqual({ chars: 10 });
    expect(app.lanName).toBe("Desk");
    expect(app.lanTokenValue).toBe("0123456789abcdef0123456789abcdef");
    expect(app.toolbarModeValue).toBe("syntax");
    // Spell checking stored on is applied during the start, with the stored words.
    expect([...app.spellSet]).toEqual(["quillbook"]);
    expect(app.spellLinter).not.toBeNull();
    expect(document.querySelector('#statusbar [data-sb="spell"]')).not.toBeNull();
  });

  test("an upper-case LAN token is replaced and stored before the start goes on", async () => {
    store({ lanToken: "0123456789ABCDEF0123456789ABCDEF" });
    recordStorage();
    const app = new App();
    await app.init();
    expect(app.lanTokenValue).toMatch(/^[0-9a-f]{32}$/);
    expect(localStorage.getItem("quillbook.lanToken")).toBe(app.lanTokenValue);
    expect(shell.log.indexOf("set:lanToken")).toBeLessThan(shell.log.indexOf("invoke:take_startup_file"));
  });

  test.for([
    { name: "no stored file", answer: null },
    { name: "the empty text", answer: "" },
  ])("$name opens nothing", async ({ answer }) => {
    const app = new App();
    const openPath = vi.fn(async () => {});
    app.openPath = openPath;
    shell.answer("take_startup_file", answer);
    await app.init();
    expect(openPath).not.toHaveBeenCalled();
  });

  test("a failing step rejects init with the native text", async () => {
    shell.reject("take_startup_file", "bridge gone");
    await expect(new App().init()).rejects.toBe("bridge gone");
  });
});

describe("listeners installed by init", () => {
  async function started(): Promise<{ app: App; openPath: ReturnType<typeof vi.fn> }> {
    const app = new App();
    const openPath = vi.fn(async (_path: string) => {});
    app.openPath = openPath;
    await app.init();
    return { app, openPath };
  }

  test("open-file and drops open their paths in order", async () => {
    const { openPath } = await started();
    shell.emit("open-file", "/a.md");
    shell.emit("drag-drop", { paths: ["/b.md", 7, "/c.txt"], position: { x: 0, y: 0 } });
    expect(openPath.mock.calls).toEqual([["/a.md"], ["/b.md"], ["/c.txt"]]);
  });

  test("a file whose name is not UTF-8 is reported by name, from a second start, a drop or the start", async () => {
    const refusal = "File name is not valid UTF-8: /d/caf\\xE9.txt (os error 84)";
    shell.answer("take_startup_file", { refused: refusal });
    const { openPath } = await started();
    shell.emit("open-file", { refused: refusal });
    shell.emit("drag-drop", { paths: [], position: { x: 0, y: 0 }, refused: [refusal] });
    expect(openPath).not.toHaveBeenCalled();
    const shown = ["msg.pathNotUtf8", { path: "/d/caf\\xE9.txt" }];
    expect(toasts.filter(([key]) => key === "msg.pathNotUtf8")).toEqual([shown, shown, shown]);
  });

  test("events before openPath exists are ignored without errors", async () => {
    await new App().init();
    expect(() => shell.emit("open-file", "/a.md")).not.toThrow();
  });

  test("tray-quit closes the app", async () => {
    await started();
    shell.emit("tray-quit");
    await settle();
    expect(shell.invokedNames()).toContain("close_app");
  });

  test("a capture error shows the clipboard toast with its reason", async () => {
    await started();
    shell.emit("clipboard-capture-error", "剪贴板里没有文本");
    expect(toasts).toEqual([["clipboard.failed", { reason: "剪贴板里没有文本" }]]);
  });

  test("dismissing the capture prompt clears the waiting capture", async () => {
    const { app } = await started();
    app.pendingCapture = { text: "x" } as never;
    shell.emit("capture-toast-dismiss");
    expect(app.pendingCapture).toBeNull();
  });

  test("window focus closes the capture prompt", async () => {
    await started();
    window.dispatchEvent(new Event("focus"));
    expect(shell.invokedNames()).toContain("capture_toast_close");
  });
});

describe("shell toggles", () => {
  test("toggleAutostart keeps the state when the native side refuses", async () => {
    const app = new App();
    shell.reject("set_autostart", "cannot write autostart entry");
    await app.toggleAutostart();
    expect(app.state.autostart).toBe(false);
    expect(toasts).toEqual([["msg.autostartFailed"]]);
  });

  test("toggleAutostart sets the opposite of the known state", async () => {
    const app = new App();
    await app.toggleAutostart();
    expect(shell.argsOf("set_autostart")).toEqual({ enabled: true });
    expect(app.state.autostart).toBe(true);
    await app.toggleAutostart();
    expect(shell.invokes.at(-1)).toEqual({ name: "set_autostart", args: { enabled: false } });
    expect(app.state.autostart).toBe(false);
    expect(toasts).toEqual([["msg.autostartOn"], ["msg.autostartOff"]]);
  });

  test("toggleAutostart without the method says so", async () => {
    const app = new App();
    Object.defineProperty(app.platform, "setAutostart", { value: undefined });
    await app.toggleAutostart();
    expect(toasts).toEqual([["msg.autostartUnsupported"]]);
    expect(shell.invokes).toEqual([]);
  });

  test("toggleCloseToTray stores, tells the native side and toasts", async () => {
    const app = new App();
    app.toggleCloseToTray();
    expect(app.state.closeToTray).toBe(false);
    expect(localStorage.getItem("quillbook.closeToTray")).toBe("off");
    expect(shell.argsOf("set_close_to_tray")).toEqual({ enabled: false });
    app.toggleCloseToTray();
    expect(localStorage.getItem("quillbook.closeToTray")).toBe("on");
    expect(toasts).toEqual([["msg.closeToTrayOff"], ["msg.closeToTrayOn"]]);
  });

  test("canQuit follows the platform's close, and quit calls it", async () => {
    const app = new App();
    expect(app.canQuit()).toBe(true);
    await app.quit();
    expect(shell.invokedNames()).toEqual(["close_app"]);
    shell.reject("close_app", "main window not found");
    await expect(app.quit()).rejects.toBe("main window not found");
  });
});
