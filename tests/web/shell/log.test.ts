import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { RunLog, type LogStore } from "../../../web/src/shell/log";
import { logEnvironment } from "../../../web/src/shell/log-env";
import { TOKEN_MASK, detailText, formatLogEntries, maskLogText } from "../../../web/src/shell/log-text";

const HEX32 = "0123456789abcdef0123456789abcdef";

function memoryStore(initial: string | null = null) {
  let value = initial;
  const set = vi.fn(async (_key: string, text: string) => void (value = text));
  const store: LogStore = { get: async (key) => (key === "runLog" ? value : null), set };
  return { store, set, stored: () => value };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 0, 2, 3, 4, 5, 6));
});
afterEach(() => vi.useRealTimers());

describe("entries", () => {
  test("401 entries keep the last 400, oldest first", () => {
    const log = new RunLog();
    for (let i = 0; i < 401; i++) log.info("app", `m${i}`);
    const entries = log.snapshot();
    expect(entries.length).toBe(400);
    expect(entries[0]!.message).toBe("m1");
    expect(entries.at(-1)!.message).toBe("m400");
  });

  test("a detail or a message of 2,500 characters is cut to 2,000 and marked with its length", () => {
    const log = new RunLog();
    log.warn("app", "long", "x".repeat(2500));
    log.error("console", "y".repeat(2500));
    expect(log.snapshot()[0]!.detail).toBe("x".repeat(2000) + "…（已截断，原长 2500）");
    expect(log.snapshot()[1]!.message).toBe("y".repeat(2000) + "…（已截断，原长 2500）");
  });

  test("a huge message stored by an older build is cut when the log is read", async () => {
    const stored = JSON.stringify([{ t: 1, level: "error", scope: "console", message: "z".repeat(3000) }]);
    const log = new RunLog();
    await log.attachStore(memoryStore(stored).store);
    expect(log.snapshot()[0]!.message).toBe("z".repeat(2000) + "…（已截断，原长 3000）");
  });

  test("an entry without a detail has none; an empty one is dropped", () => {
    const log = new RunLog();
    log.info("app", "a");
    log.info("app", "b", "");
    expect(log.snapshot().map((e) => "detail" in e)).toEqual([false, false]);
    expect(log.snapshot()[0]).toEqual({ t: new Date(2026, 0, 2, 3, 4, 5, 6).getTime(), level: "info", scope: "app", message: "a" });
  });

  const noStack = new TypeError("bad input");
  noStack.stack = "";
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;
  test.for([
    { name: "null", value: null, expected: "null" },
    { name: "text", value: "as is", expected: "as is" },
    { name: "error without stack", value: noStack, expected: "TypeError: bad input" },
    { name: "record", value: { port: 47123, ok: true }, expected: '{"port":47123,"ok":true}' },
    { name: "cycle", value: cyclic, expected: "[object Object]" },
    { name: "symbol", value: Symbol("s"), expected: "Symbol(s)" },
    { name: "bigint", value: 12n, expected: "12" },
  ])("a detail that is a $name reads as $expected", ({ value, expected }) => {
    expect(detailText(value)).toBe(expected);
  });

  test("an error's detail is its stack", () => {
    const error = new Error("boom");
    expect(detailText(error)).toBe(error.stack);
  });

  test("count and clear", () => {
    const log = new RunLog();
    log.error("a", "1");
    log.warn("a", "2");
    log.warn("a", "3");
    expect([log.count("error"), log.count("warn"), log.count("info")]).toEqual([1, 2, 0]);
    log.clear();
    expect(log.snapshot()).toEqual([]);
  });
});

describe("masking", () => {
  test.for([
    { name: "32 lower-case digits", text: `token ${HEX32} end`, expected: `token ${TOKEN_MASK} end` },
    { name: "upper case", text: HEX32.toUpperCase(), expected: TOKEN_MASK },
    { name: "31 digits", text: HEX32.slice(1), expected: HEX32.slice(1) },
    { name: "33 digits", text: HEX32 + "0", expected: HEX32 + "0" },
    { name: "glued to a name", text: `tok_${HEX32}`, expected: `tok_${TOKEN_MASK}` },
    { name: "MCP endpoint", text: `http://127.0.0.1:47123/mcp/${HEX32}`, expected: `http://127.0.0.1:47123/mcp/${TOKEN_MASK}` },
    { name: "malformed endpoint token", text: "POST /mcp/not-a-hex-token failed", expected: `POST /mcp/${TOKEN_MASK} failed` },
    { name: "pairing page", text: `http://192.168.1.5:47200/pair/${HEX32}?x=1`, expected: `http://192.168.1.5:47200/pair/${TOKEN_MASK}?x=1` },
    { name: "pairing link", text: "quillbook://pair?v=1&h=10.0.0.2&p=47200&t=secret&n=Me", expected: `quillbook://pair?v=1&h=10.0.0.2&p=47200&t=${TOKEN_MASK}&n=Me` },
    { name: "plain text", text: "mcp.json written to /home/u/.config/Quillbook", expected: "mcp.json written to /home/u/.config/Quillbook" },
  ])("$name", ({ text, expected }) => {
    expect(maskLogText(text)).toBe(expected);
  });

  test("messages, details and console output are masked before they are kept or saved", async () => {
    const { store, stored } = memoryStore();
    const log = new RunLog();
    await log.attachStore(store);
    const printed = vi.fn();
    const fakeConsole = { error: printed, warn: vi.fn() };
    log.installErrorHooks({ events: new EventTarget(), console: fakeConsole });
    log.info("mcp", `endpoint http://127.0.0.1:1/mcp/${HEX32}`, { token: HEX32 });
    fakeConsole.error("started with", HEX32);
    expect(JSON.stringify(log.snapshot())).not.toContain(HEX32);
    expect(stored()).not.toContain(HEX32);
    expect(printed).toHaveBeenCalledWith("started with", HEX32);
  });
});

describe("persistence", () => {
  test("entries wait 800 ms and are saved together; an error saves everything at once", async () => {
    const { store, set, stored } = memoryStore();
    const log = new RunLog();
    await log.attachStore(store);
    for (let i = 0; i < 5; i++) {
      log.info("app", `i${i}`);
      vi.advanceTimersByTime(150);
    }
    expect(set).not.toHaveBeenCalled();
    vi.advanceTimersByTime(800 - 750);
    expect(set).toHaveBeenCalledTimes(1);
    expect(JSON.parse(stored()!)).toHaveLength(5);

    log.action("menu", "action.save");
    log.error("app", "boom");
    expect(set).toHaveBeenCalledTimes(2);
    expect(JSON.parse(stored()!).map((e: { message: string }) => e.message).slice(-2)).toEqual(["action.save", "boom"]);
  });

  test("round trip: stored entries come first, entries made before attaching follow and go out with the next save", async () => {
    const first = new RunLog();
    const { store, stored } = memoryStore();
    await first.attachStore(store);
    first.error("app", "old", "detail\nline");

    const second = new RunLog();
    second.info("app", "应用启动");
    await second.attachStore(store);
    expect(second.snapshot().map((e) => e.message)).toEqual(["old", "应用启动"]);
    expect(second.snapshot()[0]).toEqual(first.snapshot()[0]);
    expect(JSON.parse(stored()!)).toHaveLength(1);
    second.error("app", "new");
    expect(JSON.parse(stored()!).map((e: { message: string }) => e.message)).toEqual(["old", "应用启动", "new"]);
  });

  test("with no store the entries wait in memory", () => {
    const log = new RunLog();
    log.error("app", "early");
    vi.advanceTimersByTime(1000);
    expect(log.snapshot()).toHaveLength(1);
  });

  test("only well-formed stored entries are taken", async () => {
    const text = JSON.stringify([
      { t: 1, level: "warn", scope: 7, message: "kept, scope unknown", detail: { no: "text" } },
      { t: 2, level: "debug", scope: "x", message: "bad level" },
      { t: "3", level: "info", scope: "x", message: "bad time" },
      { t: 4, level: "info", scope: "x", message: 5 },
      null,
      "text",
      { t: 5, level: "action", scope: "menu", message: "action.open", detail: "d" },
    ]);
    const log = new RunLog();
    await log.attachStore(memoryStore(text).store);
    expect(log.snapshot()).toEqual([
      { t: 1, level: "warn", scope: "?", message: "kept, scope unknown" },
      { t: 5, level: "action", scope: "menu", message: "action.open", detail: "d" },
    ]);
  });

  test("a stored log that is not JSON is ignored, and the next save replaces it", async () => {
    const { store, stored } = memoryStore("{not json");
    const log = new RunLog();
    log.info("app", "kept");
    await log.attachStore(store);
    expect(log.snapshot().map((e) => e.message)).toEqual(["kept"]);
    expect(stored()).toBe("{not json");
    log.error("app", "e");
    expect(JSON.parse(stored()!)).toHaveLength(2);
  });

  test("the stored log is cut to its last 400 entries before the new ones", async () => {
    const many = Array.from({ length: 450 }, (_, i) => ({ t: i, level: "info", scope: "s", message: `s${i}` }));
    const log = new RunLog();
    log.info("app", "new");
    await log.attachStore(memoryStore(JSON.stringify(many)).store);
    const messages = log.snapshot().map((e) => e.message);
    expect(messages.length).toBe(400);
    expect([messages[0], messages.at(-1)]).toEqual(["s51", "new"]);
  });

  test("store failures are ignored and the log goes on in memory", async () => {
    const failing: LogStore = { get: () => Promise.reject(new Error("read")), set: () => Promise.reject(new Error("full")) };
    const log = new RunLog();
    log.info("app", "a");
    await log.attachStore(failing);
    log.error("app", "b");
    await vi.runAllTimersAsync();
    expect(log.snapshot().map((e) => e.message)).toEqual(["a", "b"]);
  });
});

describe("error hooks", () => {
  function hooked() {
    const log = new RunLog();
    const events = new EventTarget();
    const original = { error: vi.fn(), warn: vi.fn() };
    const fakeConsole = { ...original };
    log.installErrorHooks({ events, console: fakeConsole });
    return { log, events, original, fakeConsole };
  }
  const errorEvent = (fields: object) => Object.assign(new Event("error"), fields);

  test("an uncaught error is recorded with its place and stack", () => {
    const { log, events } = hooked();
    const error = new Error("kaput");
    events.dispatchEvent(errorEvent({ message: "Uncaught Error: kaput", filename: "app.js", lineno: 3, colno: 9, error }));
    events.dispatchEvent(errorEvent({ message: "", filename: "", lineno: 0, colno: 0, error: null }));
    const [first, second] = log.snapshot();
    expect([first!.level, first!.scope, first!.message]).toEqual(["error", "window", "Uncaught Error: kaput"]);
    expect(JSON.parse(first!.detail!)).toEqual({ source: "app.js", line: 3, column: 9, error: error.stack });
    expect(second!.message).toBe("未捕获的脚本错误");
  });

  test("an unhandled rejection is recorded with its reason", () => {
    const { log, events } = hooked();
    events.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason: "quota exceeded" }));
    expect(log.snapshot()[0]).toMatchObject({ level: "error", scope: "window", message: "未处理的 Promise 拒绝", detail: "quota exceeded" });
  });

  test("console errors and warnings are recorded and still printed", () => {
    const { log, original, fakeConsole } = hooked();
    fakeConsole.error("[quillbook] 导出 PDF 失败", new Error("x"), { code: 2 });
    fakeConsole.warn("careful");
    const [e, w] = log.snapshot();
    expect(e).toMatchObject({ level: "error", scope: "console" });
    expect(e!.message).toMatch(/^\[quillbook\] 导出 PDF 失败 Error: x[\s\S]* \{"code":2\}$/);
    expect(w).toMatchObject({ level: "warn", scope: "console", message: "careful" });
    expect(original.error).toHaveBeenCalledTimes(1);
    expect(original.warn).toHaveBeenCalledWith("careful");
  });

  test("a second install does nothing", () => {
    const log = new RunLog();
    const events = new EventTarget();
    const fakeConsole = { error: vi.fn(), warn: vi.fn() };
    log.installErrorHooks({ events, console: fakeConsole });
    log.installErrorHooks({ events, console: fakeConsole });
    events.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason: null }));
    fakeConsole.warn("w");
    expect(log.snapshot().map((e) => e.detail ?? e.message)).toEqual(["null", "w"]);
  });
});

test("formatLogEntries: local time, padded level, scope, message and indented detail", () => {
  const t = new Date(2026, 0, 2, 3, 4, 5, 6).getTime();
  const text = formatLogEntries([
    { t, level: "error", scope: "app", message: "初始化失败", detail: "Error: x\n  at y" },
    { t, level: "warn", scope: "console", message: "w" },
    { t, level: "info", scope: "env", message: "i" },
    { t, level: "action", scope: "menu", message: "action.save" },
  ]);
  expect(text).toBe(
    [
      "2026-01-02 03:04:05.006 ERROR [app] 初始化失败",
      "    Error: x",
      "      at y",
      "2026-01-02 03:04:05.006 WARN  [console] w",
      "2026-01-02 03:04:05.006 INFO  [env] i",
      "2026-01-02 03:04:05.006 ACTION [menu] action.save",
    ].join("\n"),
  );
});

test("logEnvironment writes the snapshot and the CJK font availability", () => {
  const log = new RunLog();
  const snapshot = {
    platform: "qt", theme: "auto", resolvedTheme: "dark", lang: "en", width: 1280, height: 800, pixelRatio: 1.5,
    userAgent: "UA/1", fontStack: "ui-monospace, monospace",
  };
  const families = { default: [], wenkai: "'LXGW WenKai'", song: ["SimSun", "serif"] };
  logEnvironment(snapshot, families, (family) => family === "LXGW WenKai", log);
  const [env, fonts] = log.snapshot();
  expect([env!.scope, env!.message, fonts!.message]).toEqual(["env", "环境快照", "中文字体可用性"]);
  expect(env!.detail).toBe(
    "platform=qt\ntheme=auto→dark\nlang=en\nviewport=1280x800@1.5\nuserAgent=UA/1\nfont=ui-monospace, monospace",
  );
  expect(fonts!.detail).toBe("default: (不指定) → 可用\nwenkai: LXGW WenKai → 可用\nsong: SimSun → 缺失");
});
