// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setToastHook } from "../../../web/src/app";
import type { McpStatus } from "../../../web/src/app/types";
import {
  copyMcpConfigText,
  copyTextToClipboard,
  endpointPort,
  maskEndpoint,
  mcpConfigText,
  renderMcpStatus,
  showMcpDoctor,
  startMcpEndpoint,
  stopMcpEndpoint,
  type McpDoctorHost,
  type McpEndpointHost,
} from "../../../web/src/mcp";
import { DesktopPlatform } from "../../../web/src/platform";
import { logEntries } from "../../../web/src/shell/log";
import { closeDialog, isDialogOpen } from "../../../web/src/shell/modal";
import { FakeShell, MemoryStorage } from "../platform/fake-shell";

const TOKEN = "0123456789abcdef0123456789abcdef";
const FRESH = "ffffffffffffffffffffffffffffffff";

let shell: FakeShell;
let storage: MemoryStorage;
let toasts: string[];

type Host = McpEndpointHost & McpDoctorHost & { platform: DesktopPlatform; state: { mcp: McpStatus } };

function host(): Host {
  const platform = new DesktopPlatform({ shell: () => shell, storage: () => storage });
  const h: Host = {
    platform,
    state: { mcp: { supported: true, running: false, endpoint: null } },
    statusEl: document.getElementById("statusbar")!,
    actions: { list: () => new Array(20) },
    randomToken: () => FRESH,
    startMcp: () => startMcpEndpoint(h),
    stopMcp: () => stopMcpEndpoint(h),
    copyMcpConfigText: (kind) => copyMcpConfigText(platform, kind),
  };
  return h;
}

const item = () => document.querySelector<HTMLButtonElement>('#statusbar [data-sb="mcp"]')!;
const clipboard = { writeText: vi.fn(async (_text: string) => {}) };

beforeEach(() => {
  closeDialog();
  document.body.innerHTML = '<footer id="statusbar"><span data-sb="caret">1:1</span></footer><div id="dialog-host"></div>';
  shell = new FakeShell();
  storage = new MemoryStorage();
  toasts = [];
  setToastHook((key) => toasts.push(key));
  clipboard.writeText.mockReset();
  clipboard.writeText.mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
});

afterEach(() => setToastHook(null));

describe("starting the endpoint", () => {
  test.for([
    { name: "a valid stored token is used unchanged", stored: TOKEN, used: TOKEN },
    { name: "a missing token is made and stored", stored: null, used: FRESH },
    { name: "a 31-character token is replaced", stored: TOKEN.slice(1), used: FRESH },
    { name: "an upper-case token is replaced", stored: TOKEN.toUpperCase(), used: FRESH },
  ])("$name before the relay starts", async ({ stored, used }) => {
    if (stored !== null) storage.setItem("quillbook.mcpToken", stored);
    let storedAtStart: string | null = null;
    shell.answer("start_mcp_server", () => {
      storedAtStart = storage.getItem("quillbook.mcpToken");
      return { port: 47123 };
    });
    const h = host();
    await startMcpEndpoint(h);
    expect(shell.argsOf("start_mcp_server")).toEqual({ port: 47123, token: used });
    expect(storedAtStart).toBe(used);
    expect(h.state.mcp).toEqual({ supported: true, running: true, endpoint: `http://127.0.0.1:47123/mcp/${used}` });
  });

  test("a relay bound further up shows and copies that port", async () => {
    storage.setItem("quillbook.mcpToken", TOKEN);
    shell.answer("start_mcp_server", { port: 47125 });
    await startMcpEndpoint(host());
    expect(item().textContent).toBe("MCP :47125");
    expect(item().title).toBe("MCP 服务运行中 —— 点击复制端点");
    expect(item().dataset.endpoint).toBe(`http://127.0.0.1:47125/mcp/${TOKEN}`);
    item().click();
    await vi.waitFor(() => expect(toasts).toEqual(["mcp.copied"]));
    expect(clipboard.writeText).toHaveBeenCalledWith(`http://127.0.0.1:47125/mcp/${TOKEN}`);
    // The other status items stay where they were.
    expect(document.querySelectorAll("#statusbar > *")).toHaveLength(2);
  });

  test("no free port: the failure toast, a stopped item, and a click retries", async () => {
    const h = host();
    await startMcpEndpoint(h);
    expect(h.state.mcp).toEqual({ supported: true, running: false, endpoint: null });
    expect(toasts).toEqual(["mcp.failed"]);
    expect(item().textContent).toBe("MCP 已关");
    expect(item().dataset.endpoint).toBe("");
    shell.answer("start_mcp_server", { port: 47123 });
    item().click();
    await vi.waitFor(() => expect(h.state.mcp.running).toBe(true));
    expect(item().textContent).toBe("MCP :47123");
    expect(document.querySelectorAll('[data-sb="mcp"]')).toHaveLength(1);
  });

  test("a failing command call shows its text", async () => {
    shell.reject("start_mcp_server", "bridge gone");
    const h = host();
    await startMcpEndpoint(h);
    expect(toasts).toEqual(["bridge gone"]);
    expect(h.state.mcp).toEqual({ supported: true, running: false, endpoint: null });
  });

  test("the token never reaches the run log", async () => {
    storage.setItem("quillbook.mcpToken", TOKEN);
    shell.answer("start_mcp_server", { port: 47123 });
    await startMcpEndpoint(host());
    expect(JSON.stringify(logEntries())).not.toContain(TOKEN);
    expect(logEntries().at(-1)).toMatchObject({ scope: "mcp", detail: "port=47123" });
  });

  test("a platform that cannot host the relay shows a disabled item", async () => {
    const h = host();
    Object.defineProperty(h.platform, "startMcpServer", { value: undefined });
    h.state.mcp.supported = false;
    await startMcpEndpoint(h);
    expect(shell.invokes).toEqual([]);
    renderMcpStatus(h);
    expect(item().disabled).toBe(true);
    expect(item().textContent).toBe("MCP 不可用");
  });

  test("stopping clears the endpoint and offers a start", async () => {
    shell.answer("start_mcp_server", { port: 47123 });
    const h = host();
    await startMcpEndpoint(h);
    await stopMcpEndpoint(h);
    expect(shell.invokedNames()).toEqual(["start_mcp_server", "stop_mcp_server"]);
    expect(h.state.mcp).toEqual({ supported: true, running: false, endpoint: null });
    expect(item().textContent).toBe("MCP 已关");
  });
});

test.for([
  { url: null, port: "", masked: "-" },
  { url: `http://127.0.0.1:47123/mcp/${TOKEN}`, port: "47123", masked: "http://127.0.0.1:47123/mcp/••••••••" },
  { url: `http://127.0.0.1:47130/mcp/${TOKEN.toUpperCase()}`, port: "47130", masked: "http://127.0.0.1:47130/mcp/••••••••" },
  { url: "http://127.0.0.1:47123/mcp/short", port: "47123", masked: "http://127.0.0.1:47123/mcp/short" },
  { url: "not a url", port: "", masked: "not a url" },
])("endpoint $url: port $port, masked $masked", ({ url, port, masked }) => {
  expect(endpointPort(url)).toBe(port);
  expect(maskEndpoint(url)).toBe(masked);
});

describe("client configurations", () => {
  test.for([
    {
      kind: "opencode",
      text: '{\n  "$schema": "https://opencode.ai/config.json",\n  "mcp": {\n    "servers": {\n      "quillbook": {\n        "type": "local",\n        "command": [\n          "/opt/q b/quillbook",\n          "mcp"\n        ]\n      }\n    }\n  }\n}',
    },
    {
      kind: "claude",
      text: '{\n  "mcpServers": {\n    "quillbook": {\n      "command": "/opt/q b/quillbook",\n      "args": [\n        "mcp"\n      ]\n    }\n  }\n}',
    },
  ])("$kind", ({ kind, text }) => {
    expect(mcpConfigText(kind, "/opt/q b/quillbook")).toBe(text);
  });

  test("any other kind gives the claude form", () => {
    expect(mcpConfigText("cursor", "/q")).toBe(mcpConfigText("claude", "/q"));
  });

  test("copying needs the executable's path", async () => {
    expect(await copyMcpConfigText({}, "claude")).toBe(false);
    expect(toasts).toEqual(["msg.mcpConfigUnavailable"]);
    expect(clipboard.writeText).not.toHaveBeenCalled();
  });

  test("copying puts the configuration on the clipboard", async () => {
    expect(await copyMcpConfigText({ appPath: async () => "/q" }, "opencode")).toBe(true);
    expect(clipboard.writeText).toHaveBeenCalledWith(mcpConfigText("opencode", "/q"));
    expect(toasts).toEqual(["msg.mcpConfigCopied"]);
  });
});

describe("copyTextToClipboard", () => {
  test("uses the clipboard interface when it works", async () => {
    const exec = vi.fn(() => true);
    document.execCommand = exec;
    expect(await copyTextToClipboard("x")).toBe(true);
    expect(exec).not.toHaveBeenCalled();
  });

  test.for([
    { name: "the interface refuses", refuse: true, command: true, copied: true },
    { name: "the interface refuses and so does the command", refuse: true, command: false, copied: false },
    { name: "there is no interface", refuse: null, command: true, copied: true },
  ])("falls back to a hidden text area when $name", async ({ refuse, command, copied }) => {
    if (refuse === null) Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    else clipboard.writeText.mockRejectedValueOnce(new Error("not allowed"));
    let selected = "";
    document.execCommand = vi.fn(() => {
      const area = document.querySelector("textarea")!;
      selected = area.value;
      expect(area.style.position).toBe("fixed");
      expect(area.style.opacity).toBe("0");
      return command;
    });
    expect(await copyTextToClipboard("a\nb")).toBe(copied);
    expect(selected).toBe("a\nb");
    expect(document.querySelector("textarea")).toBeNull();
  });

  test("an exception answers false", async () => {
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    document.execCommand = () => {
      throw new Error("no");
    };
    expect(await copyTextToClipboard("x")).toBe(false);
    expect(document.querySelector("textarea")).toBeNull();
  });
});

describe("the diagnostics dialog", () => {
  const dialog = () => document.querySelector<HTMLElement>(".qb-mcp-doctor")!;
  const buttons = () => Array.from(dialog().querySelectorAll<HTMLButtonElement>(".qb-mcp-doctor-actions button"));
  const button = (label: string) => buttons().find((b) => b.textContent === label)!;

  async function opened(running: boolean, supported = true): Promise<Host> {
    storage.setItem("quillbook.mcpToken", TOKEN);
    shell.answer("start_mcp_server", { port: 47124 }).answer("app_path", "/opt/quillbook");
    const h = host();
    if (running) await startMcpEndpoint(h);
    h.state.mcp.supported = supported;
    toasts = [];
    await showMcpDoctor(h);
    return h;
  }

  test("shows the facts with the token masked, and the close button has the focus", async () => {
    await opened(true);
    const status = dialog().querySelector<HTMLElement>(".qb-mcp-doctor-status")!;
    expect(status.textContent).toBe("MCP 正在运行");
    expect(status.dataset.state).toBe("ok");
    expect(Array.from(dialog().querySelectorAll(".qb-mcp-doctor-line"), (l) => l.textContent)).toEqual([
      "端点: http://127.0.0.1:47124/mcp/••••••••",
      "工具数: 20",
      "应用路径: /opt/quillbook",
    ]);
    expect(dialog().textContent).not.toContain(TOKEN);
    expect(buttons().map((b) => b.textContent)).toEqual([
      "复制 MCP 配置（OpenCode）",
      "复制 MCP 配置（Claude / Cursor）",
      "重启 MCP",
      "复制诊断信息",
      "关闭",
    ]);
    expect(document.activeElement).toBe(buttons()[4]);
  });

  test("copies six lines of diagnostics without the token", async () => {
    await opened(true);
    button("复制诊断信息").click();
    await vi.waitFor(() => expect(toasts).toEqual(["mcp.diagnosticsCopied"]));
    expect(clipboard.writeText).toHaveBeenCalledWith(
      [
        "Quillbook MCP diagnostics",
        "platform: desktop",
        "status: MCP 正在运行",
        "endpoint: http://127.0.0.1:47124/mcp/••••••••",
        "tools: 20",
        "app: /opt/quillbook",
      ].join("\n"),
    );
  });

  test.for([
    { name: "stopped", supported: true, status: "MCP 已停止", restartDisabled: false },
    { name: "unsupported", supported: false, status: "MCP 不可用", restartDisabled: true },
  ])("$name: the status line and the restart button", async ({ supported, status, restartDisabled }) => {
    await opened(false, supported);
    expect(dialog().querySelector<HTMLElement>(".qb-mcp-doctor-status")!.dataset.state).toBe("off");
    expect(dialog().querySelector(".qb-mcp-doctor-status")!.textContent).toBe(status);
    expect(dialog().querySelector(".qb-mcp-doctor-line")!.textContent).toBe("端点: -");
    expect(button("重启 MCP").disabled).toBe(restartDisabled);
  });

  test("restart stays disabled until both the stop and the start have finished", async () => {
    const h = await opened(true);
    let finishStop: () => void = () => {};
    shell.answer("stop_mcp_server", () => new Promise<null>((resolve) => (finishStop = () => resolve(null))));
    shell.answer("start_mcp_server", { port: 47126 });
    const restart = button("重启 MCP");
    restart.click();
    expect(restart.disabled).toBe(true);
    await vi.waitFor(() => expect(shell.invokedNames()).toContain("stop_mcp_server"));
    expect(restart.disabled).toBe(true);
    finishStop();
    await vi.waitFor(() => expect(restart.disabled).toBe(false));
    expect(shell.invokedNames().slice(-2)).toEqual(["stop_mcp_server", "start_mcp_server"]);
    expect(h.state.mcp.endpoint).toBe(`http://127.0.0.1:47126/mcp/${TOKEN}`);
    // The dialog keeps the facts it opened with; the status bar shows the new port.
    expect(dialog().querySelector(".qb-mcp-doctor-line")!.textContent).toContain(":47124/");
    expect(item().textContent).toBe("MCP :47126");
  });

  test("a failed restart enables the button again", async () => {
    await opened(true);
    shell.reject("start_mcp_server", "bind failed");
    const restart = button("重启 MCP");
    restart.click();
    await vi.waitFor(() => expect(toasts).toEqual(["bind failed"]));
    await vi.waitFor(() => expect(restart.disabled).toBe(false));
    expect(item().textContent).toBe("MCP 已关");
  });

  test.for([
    { way: "Escape", act: () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })) },
    { way: "the close button", act: () => dialog().querySelector<HTMLButtonElement>(".qb-dialog-close")!.click() },
    { way: "the close action", act: () => buttons()[4]!.click() },
    {
      way: "a press on the backdrop",
      act: () => document.querySelector(".qb-dialog-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })),
    },
  ])("closes on $way", async ({ act }) => {
    await opened(true);
    act();
    expect(isDialogOpen()).toBe(false);
  });

  test("the configuration buttons copy their forms", async () => {
    await opened(false);
    button("复制 MCP 配置（OpenCode）").click();
    await vi.waitFor(() => expect(clipboard.writeText).toHaveBeenCalledTimes(1));
    expect(clipboard.writeText).toHaveBeenLastCalledWith(mcpConfigText("opencode", "/opt/quillbook"));
    button("复制 MCP 配置（Claude / Cursor）").click();
    await vi.waitFor(() => expect(clipboard.writeText).toHaveBeenCalledTimes(2));
    expect(clipboard.writeText).toHaveBeenLastCalledWith(mcpConfigText("claude", "/opt/quillbook"));
  });
});
