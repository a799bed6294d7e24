// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { App } from "../../../web/src/app";
import { PAIR_CODE_TTL_MS } from "../../../web/src/lan";
import { translate } from "../../../web/src/shell";
import { TEXT_STATS_DELAY_MS } from "../../../web/src/ui";
import type { FakeShell } from "../platform/fake-shell";
import { laterStart, mountShell, recordToasts, removeShell, settle } from "../app/fixture";

const TOKEN = "0123456789abcdef0123456789abcdef";
let shell: FakeShell;
let toasts: unknown[][];

function mount(): void {
  mountShell();
  for (const id of ["dialog-host", "toast-host"]) {
    const el = document.createElement("div");
    el.id = id;
    document.body.append(el);
  }
}

async function startedApp(prefs: Record<string, string> = {}): Promise<App> {
  localStorage.setItem("quillbook.lanToken", TOKEN);
  for (const [key, value] of Object.entries(prefs)) localStorage.setItem(`quillbook.${key}`, value);
  const app = new App();
  await app.init();
  return app;
}

/** Sends one request as the relay would and answers what the page handed to lan_respond. */
async function request(id: string, route: string, payload = ""): Promise<unknown> {
  shell.emit("lan-inbox", { id, payload, route });
  await settle();
  const answer = shell.invokes.filter((c) => c.name === "lan_respond" && c.args?.id === id);
  expect(answer).toHaveLength(1);
  const text = answer[0].args?.payload;
  if (typeof text !== "string") return text;
  return route === "pair" ? text : JSON.parse(text);
}

beforeEach(() => {
  shell = laterStart(mount);
  shell.answer("start_lan_inbox", { port: 47200 });
  shell.answer("lan_addresses", ["192.168.1.23"]);
  toasts = recordToasts();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeShell();
});

describe("start-up", () => {
  test("an endpoint started once comes up at the next launch with the stored token", async () => {
    const app = await startedApp({ lanOn: "1" });
    expect(shell.argsOf("start_lan_inbox")).toEqual({ port: 47200, token: TOKEN });
    expect(app.state.lan).toMatchObject({ running: true, port: 47200, addresses: ["192.168.1.23"] });
  });

  test("without lanOn nothing starts; the first start stores lanOn and a failure shows the native text", async () => {
    const app = await startedApp();
    expect(shell.invokedNames()).not.toContain("start_lan_inbox");
    shell.reject("start_lan_inbox", "端口 47200 无法监听（可能已被占用）：Address already in use (os error 98)");
    await app.startLanInbox();
    expect(localStorage.getItem("quillbook.lanOn")).toBe("1");
    expect(app.state.lan).toMatchObject({ running: false, port: null });
    expect(toasts).toContainEqual(["端口 47200 无法监听（可能已被占用）：Address already in use (os error 98)"]);
    expect(document.querySelector('[data-sb="lan"]')?.getAttribute("data-state")).toBe("off");
  });

  test("a late answer that lan_respond refuses is dropped without an unhandled rejection", async () => {
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      await startedApp();
      shell.reject("lan_respond", "unknown LAN request id: l9");
      shell.emit("lan-inbox", { id: "l9", payload: "", route: "whoami" });
      await settle();
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off("unhandledRejection", unhandled);
    }
  });
});

describe("inbox", () => {
  test("a document from the phone opens as a new tab with what it was sent with", async () => {
    const app = await startedApp();
    const before = app.state.docs.length;
    const body = { name: " notes.md ", text: "# Hi\n", encoding: "gb18030", eol: "crlf", mode: "plain", from: "ios" };
    const answer = (await request("l1", "inbox", JSON.stringify(body))) as { ok: boolean; id: number };
    expect(answer).toEqual({ ok: true, id: app.state.activeId });
    expect(app.state.docs).toHaveLength(before + 1);
    expect(app.active()).toMatchObject({ name: "notes.md", text: "# Hi\n", encoding: "gb18030", eol: "crlf", mode: "plain", auto: false, path: null });
    expect(toasts).toContainEqual(["recv.ok", { name: "notes.md" }]);
  });

  test("a body that is not a document answers its reason and opens nothing", async () => {
    const app = await startedApp();
    const before = app.state.docs.length;
    expect(await request("l2", "inbox", "[1]")).toEqual({ ok: false, reason: "shape" });
    expect(await request("l3", "inbox", "{")).toEqual({ ok: false, reason: "json" });
    expect(app.state.docs).toHaveLength(before);
    expect(toasts).toContainEqual(["recv.failed", { reason: "json" }]);
  });

  test("CRLF and lone CR from the phone are held as LF; the line ending goes back on at save", async () => {
    const app = await startedApp();
    await request("l5", "inbox", JSON.stringify({ name: "a.txt", text: "a\r\nb\rc\n", eol: "crlf" }));
    expect(app.active()).toMatchObject({ text: "a\nb\nc\n", eol: "crlf" });
  });

  test("an unknown route is the inbox", async () => {
    await startedApp();
    expect(await request("l4", "elsewhere", '{"text":""}')).toEqual({ ok: false, reason: "empty" });
  });
});

describe("outbox", () => {
  test("send to phone arms the outbox, which is handed over once", async () => {
    const app = await startedApp();
    app.activate(app.createDocument({ name: "todo.md", text: "- a\n" }));
    expect(await request("l1", "outbox", "{}")).toEqual({ ok: false, reason: "empty" });
    await app.sendCurrentToPhone();
    // The endpoint was off, so sending starts it.
    expect(shell.argsOf("start_lan_inbox")).toEqual({ port: 47200, token: TOKEN });
    expect(app.state.lan.outbox).toMatchObject({ name: "todo.md" });
    expect(toasts).toContainEqual(["sendToPhone.armed", { name: "todo.md" }]);
    expect(await request("l2", "outbox", "")).toEqual({
      ok: true,
      payload: { name: "todo.md", text: "- a\n", encoding: "utf-8", eol: "lf", mode: "markdown", from: "desktop" },
    });
    expect(app.state.lan.outbox).toBeNull();
    expect(toasts).toContainEqual(["outbox.taken", { name: "todo.md" }]);
    expect(await request("l3", "outbox", "")).toEqual({ ok: false, reason: "empty" });
  });

  test("no document and a text above 6 MiB are refused with their toasts", async () => {
    const app = await startedApp();
    app.state.activeId = 0;
    await app.sendCurrentToPhone();
    app.activate(app.createDocument({ name: "big.txt", text: "a".repeat(6_291_457) }));
    await app.sendCurrentToPhone();
    expect(toasts).toContainEqual(["send.noDoc"]);
    expect(toasts).toContainEqual(["sendToPhone.tooLarge"]);
    expect(app.lanOutbox).toBeNull();
    // The status bar counts a text this long a moment later; that must happen while the page is here.
    await new Promise((resolve) => setTimeout(resolve, TEXT_STATS_DELAY_MS + 50));
  });
});

describe("pairing", () => {
  test("whoami and the code only while the window is open, on a fake clock", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_000_000);
    const app = await startedApp({ lanName: "Desk" });
    expect(await request("l1", "whoami")).toBeNull();
    await app.openLanPairing();
    const code = app.lanPairCode?.code ?? "";
    expect(code).toMatch(/^[0-9]{6}$/);
    expect(await request("l2", "whoami")).toEqual({ name: "Desk", port: 47200 });
    expect(await request("l3", "pair-code", JSON.stringify({ code }))).toEqual({ ok: true, token: TOKEN, name: "Desk" });
    const page = (await request("l4", "pair")) as string;
    expect(page).toContain(`<span class="value" id="code">${code}</span>`);
    expect(page).toContain("192.168.1.23:47200");
    vi.setSystemTime(1_000_000 + PAIR_CODE_TTL_MS + 1);
    expect(await request("l5", "whoami")).toBeNull();
    expect(await request("l6", "pair-code", JSON.stringify({ code }))).toBeNull();
    expect(app.lanPairCode?.attempts).toBe(1);
    expect(await request("l7", "pair")).not.toContain(code);
  });

  test("five wrong codes close the window; Escape closes it too", async () => {
    const app = await startedApp();
    await app.openLanPairing();
    const code = app.lanPairCode?.code ?? "";
    const wrong = code === "000000" ? "000001" : "000000";
    for (let i = 0; i < 5; i++) expect(await request(`w${i}`, "pair-code", JSON.stringify({ code: wrong }))).toBeNull();
    expect(app.lanPairCode).toBeNull();
    expect(await request("w5", "pair-code", JSON.stringify({ code }))).toBeNull();

    await app.openLanPairing();
    expect(document.querySelector(".qb-pair-dialog")).not.toBeNull();
    document.querySelector(".qb-pair-dialog")?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(app.lanPairCode).toBeNull();
    expect(document.querySelector(".qb-pair-dialog")).toBeNull();
    expect(await request("w6", "whoami")).toBeNull();
  });

  test("the dialog shows the address, code and page, and regenerating replaces the token and restarts", async () => {
    const app = await startedApp({ lanOn: "1" });
    shell.answer("lan_addresses", ["192.168.1.23", "10.0.0.7"]);
    await app.refreshLanAddresses();
    await app.openLanPairing();
    const value = (row: string) => document.querySelector(`[data-copy-row="${row}"] .qb-pair-copy-value`)?.textContent;
    expect(value("address")).toBe("192.168.1.23:47200");
    expect(value("code")).toBe(app.lanPairCode?.code);
    expect(value("page")).toBe(`http://192.168.1.23:47200/pair/${TOKEN}`);
    expect(document.querySelector(".qb-pair-qr svg")).not.toBeNull();
    const address = document.querySelector<HTMLInputElement>('[data-pair="address"]');
    address!.value = "192.168.1.9:8000";
    address!.dispatchEvent(new Event("input"));
    expect(value("address")).toBe("192.168.1.9:8000:47200");
    expect(value("page")).toBe(`http://192.168.1.9:8000/pair/${TOKEN}`);
    address!.value = "not an address!";
    address!.dispatchEvent(new Event("input"));
    expect(value("page")).toBe("");
    expect(document.querySelector(".qb-pair-qr")?.textContent).toBe(translate("pair.noAddress"));
    // Two addresses: one button each.
    expect([...document.querySelectorAll(".qb-pair-addresses button")].map((b) => b.textContent)).toEqual(["192.168.1.23", "10.0.0.7"]);

    app.lanPairCode!.attempts = 3;
    document.querySelector<HTMLButtonElement>('[data-pair="regenerate"]')?.click();
    await settle();
    await settle();
    expect(app.lanTokenValue).toMatch(/^[0-9a-f]{32}$/);
    expect(app.lanTokenValue).not.toBe(TOKEN);
    expect(localStorage.getItem("quillbook.lanToken")).toBe(app.lanTokenValue);
    expect(shell.invokedNames().filter((n) => n === "stop_lan_inbox")).toHaveLength(1);
    expect(shell.invokes.filter((c) => c.name === "start_lan_inbox").at(-1)?.args).toEqual({ port: 47200, token: app.lanTokenValue });
    expect(value("page")).toBe(`http://192.168.1.23:47200/pair/${app.lanTokenValue}`);
    // A new pairing window.
    expect(app.lanPairCode?.attempts).toBe(0);
    expect(toasts).toContainEqual(["pair.regenerated"]);
  });
});
