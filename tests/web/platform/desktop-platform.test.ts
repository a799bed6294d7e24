import { afterEach, describe, expect, test, vi } from "vitest";
import {
  DesktopPlatform,
  SHELL_UNAVAILABLE,
  setPlatformLogger,
  type DialogFilter,
} from "../../../web/src/platform";
import { FakeShell, MemoryStorage } from "./fake-shell";

const TEXT_FILTERS: DialogFilter[] = [{ name: "Markdown / Text", extensions: ["md", "markdown", "mdown", "txt"] }];
/// The save dialog's: the text filter adding "md" (or the extension asked for), then every file.
const saveFilters = (defaultExtension = "md"): DialogFilter[] => [
  { ...TEXT_FILTERS[0], defaultExtension },
  { name: "所有文件", extensions: ["*"] },
];

/** Stands in for the page's fetch of a one-time address: bytes by address, or a refusal text. */
class FakeAddresses {
  readonly fetched: string[] = [];
  readonly served = new Map<string, Uint8Array | string>();
  fetch = async (url: string): Promise<Uint8Array> => {
    this.fetched.push(url);
    const answer = this.served.get(url);
    if (answer === undefined) throw "Permission denied (os error 13)";
    if (typeof answer === "string") throw answer;
    return answer;
  };
}

function setup() {
  const shell = new FakeShell();
  const storage = new MemoryStorage();
  const addresses = new FakeAddresses();
  const platform = new DesktopPlatform({ shell: () => shell, storage: () => storage, fetchBytes: addresses.fetch });
  return { shell, storage, platform, addresses };
}

afterEach(() => {
  setPlatformLogger(null);
  vi.unstubAllGlobals();
});

describe("openFile", () => {
  test("a cancelled dialog answers null and calls no command", async () => {
    const { shell, platform } = setup();
    shell.openAnswer = null;
    expect(await platform.openFile()).toBeNull();
    expect(shell.invokes).toEqual([]);
  });

  test("a multi-path answer counts as cancelled", async () => {
    const { shell, platform } = setup();
    shell.openAnswer = ["/a.md", "/b.md"];
    expect(await platform.openFile()).toBeNull();
    expect(shell.invokes).toEqual([]);
  });

  test.for([
    { kind: undefined, filters: TEXT_FILTERS },
    { kind: "text", filters: TEXT_FILTERS },
    { kind: "pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] },
    { kind: "docx", filters: undefined },
    { kind: "toString", filters: undefined },
  ])("kind $kind shows its filters", async ({ kind, filters }) => {
    const { shell, platform } = setup();
    await platform.openFile(kind);
    const options = shell.dialogCalls[0].options as { filters?: DialogFilter[]; multiple?: boolean };
    expect(options.filters).toEqual(filters);
    expect(options.multiple).toBe(false);
  });

  test("reads the chosen file through its one-time address and names it by its base name", async () => {
    const { shell, platform, addresses } = setup();
    shell.openAnswer = "C:\\docs\\notes.md";
    shell.answer("read_file_bytes", { url: "quillbook-app://local/.ticket/t1?path=x" });
    addresses.served.set("quillbook-app://local/.ticket/t1?path=x", new Uint8Array([0x48, 0x69]));
    const opened = await platform.openFile("text");
    expect(shell.invokes).toEqual([{ name: "read_file_bytes", args: { path: "C:\\docs\\notes.md", ticket: true } }]);
    expect(addresses.fetched).toEqual(["quillbook-app://local/.ticket/t1?path=x"]);
    expect(opened?.file).toEqual({ path: "C:\\docs\\notes.md", name: "notes.md" });
    expect(Array.from(opened!.bytes)).toEqual([0x48, 0x69]);
  });

  test("a read failure rejects with the native text unchanged", async () => {
    const { shell, platform } = setup();
    shell.openAnswer = "/gone.md";
    shell.reject("read_file_bytes", "No such file or directory (os error 2)");
    await expect(platform.openFile()).rejects.toBe("No such file or directory (os error 2)");
  });
});

describe("readFile", () => {
  test.for([
    { name: "bytes behind the address", answer: { url: "u" }, served: new Uint8Array([0, 0xff]), bytes: [0, 0xff] },
    { name: "the plain base64 answer", answer: "AP8=", served: undefined, bytes: [0, 0xff] },
  ])("answers $name", async ({ answer, served, bytes }) => {
    const { shell, platform, addresses } = setup();
    shell.answer("read_file_bytes", answer);
    if (served) addresses.served.set("u", served);
    expect(Array.from(await platform.readFile("/a"))).toEqual(bytes);
  });

  test("a refusal when the address is fetched rejects with its text unchanged", async () => {
    const { shell, platform, addresses } = setup();
    shell.answer("read_file_bytes", { url: "u" });
    addresses.served.set("u", "Not a regular file (os error 22)");
    await expect(platform.readFile("/a")).rejects.toBe("Not a regular file (os error 22)");
  });

  test("an answer that is neither an address nor text is an error", async () => {
    const { shell, platform } = setup();
    shell.answer("read_file_bytes", 42);
    await expect(platform.readFile("/a")).rejects.toThrow(TypeError);
  });
});

describe("saveFile", () => {
  const bytes = new Uint8Array([0x61, 0x62]);

  test("a document with a path is written there without a dialog", async () => {
    const { shell, platform } = setup();
    const saved = await platform.saveFile({ path: "/home/u/a.md", name: "a.md" }, bytes);
    expect(shell.dialogCalls).toEqual([]);
    // The bytes themselves: the shell carries byte arrays outside the channel's JSON.
    expect(shell.invokes).toEqual([{ name: "write_file_bytes", args: { path: "/home/u/a.md", data: bytes } }]);
    expect(saved).toEqual({ path: "/home/u/a.md", name: "a.md" });
  });

  test.for([
    { name: "new document", doc: { path: null, name: "Notes.md" }, options: undefined, defaultPath: "Notes.md", filters: saveFilters() },
    { name: "no document", doc: null, options: undefined, defaultPath: "untitled.md", filters: saveFilters() },
    {
      name: "a plain document",
      doc: null,
      options: { name: "log.txt", defaultExtension: "txt" },
      defaultPath: "log.txt",
      filters: saveFilters("txt"),
    },
    {
      name: "extensions and description",
      doc: { path: null, name: "Notes.md" },
      options: { name: "Notes.docx", extensions: ["docx"], description: "Word" },
      defaultPath: "Notes.docx",
      filters: [{ name: "Word", extensions: ["docx"] }],
    },
    { name: "extensions only", doc: null, options: { extensions: ["pdf"] }, defaultPath: "untitled.md", filters: [{ name: "File", extensions: ["pdf"] }] },
    {
      name: "extensions with their own default",
      doc: null,
      options: { extensions: ["htm", "html"], description: "Web", defaultExtension: "html" },
      defaultPath: "untitled.md",
      filters: [{ name: "Web", extensions: ["htm", "html"], defaultExtension: "html" }],
    },
    { name: "empty extensions", doc: null, options: { extensions: [], description: "Word" }, defaultPath: "untitled.md", filters: saveFilters() },
  ])("dialog for $name", async ({ doc, options, defaultPath, filters }) => {
    const { shell, platform } = setup();
    shell.saveAnswer = "/out/file.x";
    const saved = await platform.saveFile(doc, bytes, options);
    expect(shell.dialogCalls).toEqual([{ kind: "save", options: { filters, defaultPath } }]);
    expect(shell.argsOf("write_file_bytes")).toEqual({ path: "/out/file.x", data: bytes });
    expect(saved).toEqual({ path: "/out/file.x", name: "file.x" });
  });

  test("a cancelled dialog answers null and writes nothing", async () => {
    const { shell, platform } = setup();
    shell.saveAnswer = null;
    expect(await platform.saveFile(null, bytes)).toBeNull();
    expect(shell.invokes).toEqual([]);
  });

  test("a write failure rejects with the native text unchanged", async () => {
    const { shell, platform } = setup();
    shell.reject("write_file_bytes", "Permission denied (os error 13)");
    await expect(platform.saveFile({ path: "/ro/a.md", name: "a.md" }, bytes)).rejects.toBe(
      "Permission denied (os error 13)",
    );
  });
});

describe("failure handling", () => {
  type Call = (p: DesktopPlatform) => Promise<unknown>;
  const neutral: { method: string; command: string; call: Call; value: unknown }[] = [
    { method: "printPdf", command: "print_pdf", call: (p) => p.printPdf(), value: null },
    { method: "savePdf", command: "save_pdf", call: (p) => p.savePdf(), value: null },
    { method: "savePdfAs", command: "save_pdf_as", call: (p) => p.savePdfAs("a.pdf"), value: null },
    { method: "printPdfDialog", command: "print_pdf_dialog", call: (p) => p.printPdfDialog("a.pdf"), value: null },
    { method: "shareTargets", command: "share_targets", call: (p) => p.shareTargets(), value: [] },
    { method: "shareTo", command: "share_to", call: (p) => p.shareTo("/usr/bin/x"), value: null },
    { method: "appPath", command: "app_path", call: (p) => p.appPath(), value: null },
    { method: "hide", command: "hide_app", call: (p) => p.hide(), value: false },
    { method: "cancelQuit", command: "cancel_quit", call: (p) => p.cancelQuit(), value: undefined },
    { method: "setCloseToTray", command: "set_close_to_tray", call: (p) => p.setCloseToTray(true), value: undefined },
    { method: "getAutostart", command: "autostart_status", call: (p) => p.getAutostart(), value: false },
    { method: "setAutostart", command: "set_autostart", call: (p) => p.setAutostart(true), value: false },
    { method: "readClipboard", command: "read_clipboard", call: (p) => p.readClipboard(), value: null },
    { method: "setClipboardWatch", command: "set_clipboard_watch", call: (p) => p.setClipboardWatch(true), value: undefined },
    { method: "setClipboardMinChars", command: "set_clipboard_min_chars", call: (p) => p.setClipboardMinChars(10), value: undefined },
    { method: "closeCaptureToast", command: "capture_toast_close", call: (p) => p.closeCaptureToast(), value: undefined },
    { method: "setInterfaceLanguage", command: "set_interface_language", call: (p) => p.setInterfaceLanguage("de"), value: undefined },
    { method: "openExternal", command: "open_external", call: (p) => p.openExternal("https://x.test"), value: false },
  ];
  test.for(neutral)("$method turns a failure into $value", async ({ command, call, value }) => {
    const { shell, platform } = setup();
    shell.reject(command, "boom");
    expect(await call(platform)).toEqual(value);
  });

  const passing: { method: string; command: string; call: Call }[] = [
    { method: "readFile", command: "read_file_bytes", call: (p) => p.readFile("/a") },
    { method: "listDir", command: "list_dir", call: (p) => p.listDir("/a") },
    { method: "takeStartupFile", command: "take_startup_file", call: (p) => p.takeStartupFile() },
    { method: "startMcpServer", command: "start_mcp_server", call: (p) => p.startMcpServer({ port: 47123, token: "t" }) },
    { method: "stopMcpServer", command: "stop_mcp_server", call: (p) => p.stopMcpServer() },
    { method: "startLanInbox", command: "start_lan_inbox", call: (p) => p.startLanInbox({ port: 47200, token: "t" }) },
    { method: "stopLanInbox", command: "stop_lan_inbox", call: (p) => p.stopLanInbox() },
    { method: "lanAddresses", command: "lan_addresses", call: (p) => p.lanAddresses() },
    { method: "close", command: "close_app", call: (p) => p.close() },
  ];
  test.for(passing)("$method rejects with the native text unchanged", async ({ command, call }) => {
    const { shell, platform } = setup();
    shell.reject(command, "端口 47200 无法监听");
    await expect(call(platform)).rejects.toBe("端口 47200 无法监听");
  });

  test.for([
    { name: "hide done", command: "hide_app", answer: null, call: (p: DesktopPlatform) => p.hide(), value: true },
    { name: "appPath of the empty text", command: "app_path", answer: "", call: (p: DesktopPlatform) => p.appPath(), value: null },
    { name: "appPath of a path", command: "app_path", answer: "/usr/bin/quillbook", call: (p: DesktopPlatform) => p.appPath(), value: "/usr/bin/quillbook" },
    { name: "shareTo of another answer", command: "share_to", answer: "started", call: (p: DesktopPlatform) => p.shareTo("x"), value: null },
    { name: "shareTo launched", command: "share_to", answer: "launched", call: (p: DesktopPlatform) => p.shareTo("x"), value: "launched" },
    { name: "printPdfDialog printed", command: "print_pdf_dialog", answer: "printed", call: (p: DesktopPlatform) => p.printPdfDialog("a.pdf"), value: "printed" },
    { name: "getAutostart true", command: "autostart_status", answer: true, call: (p: DesktopPlatform) => p.getAutostart(), value: true },
    { name: "setAutostart accepted", command: "set_autostart", answer: null, call: (p: DesktopPlatform) => p.setAutostart(false), value: true },
    { name: "openExternal accepted", command: "open_external", answer: true, call: (p: DesktopPlatform) => p.openExternal("https://x.test"), value: true },
    { name: "takeStartupFile empty slot", command: "take_startup_file", answer: null, call: (p: DesktopPlatform) => p.takeStartupFile(), value: null },
    { name: "startMcpServer unbound", command: "start_mcp_server", answer: null, call: (p: DesktopPlatform) => p.startMcpServer({ port: 1, token: "t" }), value: null },
  ])("answer: $name", async ({ command, answer, call, value }) => {
    const { shell, platform } = setup();
    shell.answer(command, answer);
    expect(await call(platform)).toEqual(value);
  });

  test("isMainActive falls back to the page's visibility and focus", async () => {
    const { shell, platform } = setup();
    shell.reject("main_is_active", "x");
    vi.stubGlobal("document", { visibilityState: "visible", hasFocus: () => true });
    expect(await platform.isMainActive()).toBe(true);
    vi.stubGlobal("document", { visibilityState: "hidden", hasFocus: () => true });
    expect(await platform.isMainActive()).toBe(false);
  });

  test("isMainActive answers the native value when the call works", async () => {
    const { shell, platform } = setup();
    vi.stubGlobal("document", { visibilityState: "visible", hasFocus: () => true });
    shell.answer("main_is_active", false);
    expect(await platform.isMainActive()).toBe(false);
  });

  test("without the shell, bridge methods reject and neutral ones stay neutral", async () => {
    const platform = new DesktopPlatform({ shell: () => undefined, storage: () => new MemoryStorage() });
    await expect(platform.openFile()).rejects.toThrow(SHELL_UNAVAILABLE);
    await expect(platform.close()).rejects.toThrow(SHELL_UNAVAILABLE);
    expect(await platform.getAutostart()).toBe(false);
    expect(() => platform.onTrayQuit(() => {})).not.toThrow();
  });
});

describe("wire names and arguments", () => {
  test.for([
    { call: (p: DesktopPlatform) => p.setCloseToTray(false), command: "set_close_to_tray", args: { enabled: false } },
    { call: (p: DesktopPlatform) => p.setAutostart(true), command: "set_autostart", args: { enabled: true } },
    { call: (p: DesktopPlatform) => p.setClipboardWatch(true), command: "set_clipboard_watch", args: { enabled: true } },
    { call: (p: DesktopPlatform) => p.setClipboardMinChars(30), command: "set_clipboard_min_chars", args: { chars: 30 } },
    { call: (p: DesktopPlatform) => p.setInterfaceLanguage("zh-CN"), command: "set_interface_language", args: { lang: "zh-CN" } },
    { call: (p: DesktopPlatform) => p.printPdfDialog("/a.pdf"), command: "print_pdf_dialog", args: { path: "/a.pdf", pages: null } },
    { call: (p: DesktopPlatform) => p.printPdfDialog("/a.pdf", [1, 3]), command: "print_pdf_dialog", args: { path: "/a.pdf", pages: [1, 3] } },
    { call: (p: DesktopPlatform) => p.savePdfAs("Notes.pdf"), command: "save_pdf_as", args: { suggested: "Notes.pdf" } },
    { call: (p: DesktopPlatform) => p.shareTo("/usr/bin/chat", "ignored text"), command: "share_to", args: { targetId: "/usr/bin/chat" } },
    { call: (p: DesktopPlatform) => p.startMcpServer({ port: 47123, token: "abc" }), command: "start_mcp_server", args: { port: 47123, token: "abc" } },
    { call: (p: DesktopPlatform) => p.startLanInbox({ port: 47200, token: "abc" }), command: "start_lan_inbox", args: { port: 47200, token: "abc" } },
    { call: (p: DesktopPlatform) => p.openExternal("https://x.test/"), command: "open_external", args: { url: "https://x.test/" } },
    { call: (p: DesktopPlatform) => p.listDir("/d"), command: "list_dir", args: { path: "/d" } },
  ])("$command", async ({ call, command, args }) => {
    const { shell, platform } = setup();
    await call(platform);
    expect(shell.invokes).toEqual([{ name: command, args }]);
  });

  test.for([
    { relay: "MCP", command: "mcp_respond", error: "unknown MCP request id: m7", respond: (p: DesktopPlatform) => p.respondMcp("m7", '{"jsonrpc":"2.0"}') },
    { relay: "LAN", command: "lan_respond", error: "unknown LAN request id: l7", respond: (p: DesktopPlatform) => p.respondLanInbox("l7", null) },
  ])("a late $relay answer is dropped without an unhandled rejection", async ({ command, error, respond }) => {
    const { shell, platform } = setup();
    shell.reject(command, error);
    const unhandled: unknown[] = [];
    const record = (reason: unknown) => unhandled.push(reason);
    process.on("unhandledRejection", record);
    try {
      respond(platform);
      // Unhandled rejections are reported once the microtask queue has drained.
      await new Promise((resolve) => setTimeout(resolve, 20));
    } finally {
      process.off("unhandledRejection", record);
    }
    expect(shell.invokedNames()).toEqual([command]);
    expect(unhandled).toEqual([]);
  });

  test("respondMcp and respondLanInbox fire and return at once", () => {
    const { shell, platform } = setup();
    expect(platform.respondMcp("m1", '{"jsonrpc":"2.0"}')).toBeUndefined();
    expect(platform.respondLanInbox("l1", null)).toBeUndefined();
    expect(shell.invokes).toEqual([
      { name: "mcp_respond", args: { id: "m1", payload: '{"jsonrpc":"2.0"}' } },
      { name: "lan_respond", args: { id: "l1", payload: null } },
    ]);
  });
});

describe("events", () => {
  test.for([
    { name: "mixed entries", payload: { paths: ["/a.md", 3, null, "/b.txt"], position: { x: 1, y: 2 } }, calls: [["/a.md", "/b.txt"]] },
    { name: "no paths", payload: { position: { x: 1, y: 2 } }, calls: [] },
    { name: "only non-text entries", payload: { paths: [1, {}, null] }, calls: [] },
    { name: "empty list", payload: { paths: [] }, calls: [] },
    { name: "no payload", payload: null, calls: [] },
  ])("drop with $name", ({ payload, calls }) => {
    const { shell, platform } = setup();
    const seen: string[][] = [];
    platform.onDropPaths((paths) => seen.push(paths));
    shell.emit("drag-drop", payload);
    expect(seen).toEqual(calls);
  });

  test("lan-inbox routes are normalised", () => {
    const { shell, platform } = setup();
    const seen: unknown[] = [];
    platform.onLanInbox((id, payload, route) => seen.push([id, payload, route]));
    shell.emit("lan-inbox", { id: "l1", payload: "", route: "pair-code" });
    shell.emit("lan-inbox", { id: "l2", payload: "{}", route: "../etc" });
    expect(seen).toEqual([
      ["l1", "", "pair-code"],
      ["l2", "{}", "inbox"],
    ]);
  });

  test("mcp-invoke hands over id and payload", () => {
    const { shell, platform } = setup();
    const seen: unknown[] = [];
    platform.onMcpInvoke((id, payload) => seen.push([id, payload]));
    shell.emit("mcp-invoke", { id: "m7", payload: '{"method":"ping"}' });
    expect(seen).toEqual([["m7", '{"method":"ping"}']]);
  });

  test("a capture prompt failure is logged, then called back with the text", () => {
    const { shell, platform } = setup();
    const order: string[] = [];
    setPlatformLogger((scope, message, detail) => order.push(`log ${scope} ${message} ${detail}`));
    platform.onCaptureToastError((text) => order.push(`callback ${text}`));
    shell.emit("clipboard-toast-error", "window failed");
    expect(order).toEqual(["log clipboard 独立提示窗创建失败 window failed", "callback window failed"]);
  });

  test("open-file, tray-quit and capture errors reach their callbacks", () => {
    const { shell, platform } = setup();
    const seen: unknown[] = [];
    platform.onOpenFile((path) => seen.push(["open", path]));
    platform.onTrayQuit((...args: unknown[]) => seen.push(["quit", args.length]));
    platform.onClipboardCaptureError((text) => seen.push(["error", text]));
    shell.emit("open-file", "/x/y.md");
    shell.emit("tray-quit", null);
    shell.emit("clipboard-capture-error", "剪贴板里没有文本");
    expect(seen).toEqual([
      ["open", "/x/y.md"],
      ["quit", 0],
      ["error", "剪贴板里没有文本"],
    ]);
  });
});

describe("files whose names are not UTF-8", () => {
  const REFUSAL = "File name is not valid UTF-8: /d/caf\\xE9.txt (os error 84)";

  test("a second start, a drop and the startup file hand their refusals to the callback", async () => {
    const { shell, platform } = setup();
    const seen: unknown[] = [];
    platform.onOpenFile((path) => seen.push(["open", path]), (text) => seen.push(["refused", text]));
    platform.onDropPaths((paths) => seen.push(["drop", paths]), (text) => seen.push(["refused", text]));
    shell.emit("open-file", { refused: REFUSAL });
    shell.emit("drag-drop", { paths: [], position: { x: 0, y: 0 }, refused: [REFUSAL, 7] });
    shell.emit("drag-drop", { paths: ["/d/ok.md"], position: { x: 0, y: 0 }, refused: [REFUSAL] });
    shell.answer("take_startup_file", { refused: REFUSAL });
    expect(await platform.takeStartupFile((text) => seen.push(["startup", text]))).toBeNull();
    expect(seen).toEqual([
      ["refused", REFUSAL],
      ["refused", REFUSAL],
      ["drop", ["/d/ok.md"]],
      ["refused", REFUSAL],
      ["startup", REFUSAL],
    ]);
  });

  test("without a refusal callback they are dropped quietly", async () => {
    const { shell, platform } = setup();
    const opened: string[] = [];
    platform.onOpenFile((path) => opened.push(path));
    expect(() => shell.emit("open-file", { refused: REFUSAL })).not.toThrow();
    shell.answer("take_startup_file", { refused: REFUSAL });
    expect(await platform.takeStartupFile()).toBeNull();
    expect(opened).toEqual([]);
  });
});

describe("preferences", () => {
  test("getPref and setPref use the quillbook. prefix and exact texts", async () => {
    const { storage, platform } = setup();
    expect(await platform.getPref("theme")).toBeNull();
    await platform.setPref("theme", " dark ");
    expect(storage.getItem("quillbook.theme")).toBe(" dark ");
    expect(storage.getItem("theme")).toBeNull();
    storage.setItem("quillbook.lang", "fr");
    expect(await platform.getPref("lang")).toBe("fr");
  });

  test("kind is the desktop word", () => {
    expect(setup().platform.kind).toBe("desktop");
  });
});
