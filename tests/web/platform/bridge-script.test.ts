// The shell API script that the native side injects into every page (src/lib/resources/bridge.js),
// run against a scripted channel: what crosses as JSON, what is held back, and the order in which
// answers and events reach the page while large ones are fetched from their addresses.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { ShellApi } from "../../../web/src/platform/shell-api";

const SCRIPT = readFileSync(join(__dirname, "../../../src/lib/resources/bridge.js"), "utf8");
const REFUSAL_TYPE = "text/x-quillbook-refusal";

type Handler = (...args: never[]) => void;

/** A request of the page for a one-time address, answered when the test says so. */
class FakeXhr {
  static made: FakeXhr[] = [];
  url = "";
  responseType = "";
  responseText = "";
  private type = "";
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor() {
    FakeXhr.made.push(this);
  }
  open(_method: string, url: string): void {
    this.url = url;
  }
  send(): void {}
  getResponseHeader(): string {
    return this.type;
  }
  answer(text: string, type = "application/json; charset=utf-8"): void {
    this.responseText = text;
    this.type = type;
    this.onload?.();
  }
}

/** Runs the script with a channel whose native end the test plays. */
function load() {
  FakeXhr.made = [];
  const signals = new Map<string, Handler>();
  const signal = (name: string) => ({ connect: (h: Handler) => signals.set(name, h) });
  const sent: { how: "invoke" | "invokeAttached"; callId: string; name: string; args: unknown }[] = [];
  const shell = {
    invoke: (callId: string, name: string, args: string) => sent.push({ how: "invoke", callId, name, args: JSON.parse(args) }),
    invokeAttached: (callId: string, name: string, args: string) =>
      sent.push({ how: "invokeAttached", callId, name, args: JSON.parse(args) }),
    reply: signal("reply"),
    replyTicket: signal("replyTicket"),
    event: signal("event"),
    eventTicket: signal("eventTicket"),
  };
  function QWebChannel(_transport: unknown, ready: (channel: unknown) => void) {
    ready({ objects: { shell } });
  }
  const window: { __QB_SHELL__?: ShellApi & { core: { take(id: string): unknown } } } = {};
  new Function("window", "qt", "QWebChannel", "XMLHttpRequest", SCRIPT)(
    window,
    { webChannelTransport: {} },
    QWebChannel,
    FakeXhr,
  );
  const fire = (name: string, ...args: unknown[]) => (signals.get(name) as (...a: unknown[]) => void)(...args);
  return { api: window.__QB_SHELL__!, sent, fire };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("calls", () => {
  test("small arguments cross as JSON text", async () => {
    const { api, sent, fire } = load();
    const answer = api.core.invoke("file_exists", { path: "/a", n: 1 });
    expect(sent).toEqual([{ how: "invoke", callId: "1", name: "file_exists", args: { path: "/a", n: 1 } }]);
    fire("reply", "1", true, "true");
    await expect(answer).resolves.toBe(true);
  });

  test("byte arrays and long strings are held back and handed over once", () => {
    const { api, sent } = load();
    const long = "文".repeat(20000);
    const bytes = new Uint8Array([0, 255]);
    void api.core.invoke("write_file_bytes", { path: "/a", data: bytes, note: long, short: "s" });
    expect(sent).toEqual([{ how: "invokeAttached", callId: "1", name: "write_file_bytes", args: { path: "/a", short: "s" } }]);
    expect(api.core.take("1")).toEqual({ data: bytes, note: long });
    expect(api.core.take("1")).toBeNull();
  });

  test("held-back arguments are dropped once the call is answered", () => {
    const { api, fire } = load();
    void api.core.invoke("x", { data: new Uint8Array(1) }).catch(() => {});
    fire("reply", "1", false, "refused");
    expect(api.core.take("1")).toBeNull();
  });
});

describe("arrivals", () => {
  test("answers keep their order while a large one is fetched", async () => {
    const { api, fire } = load();
    const seen: string[] = [];
    const first = api.core.invoke("big").then((v) => seen.push(`big ${JSON.stringify(v)}`));
    const second = api.core.invoke("small").then((v) => seen.push(`small ${v}`));
    fire("replyTicket", "1", "quillbook-app://local/.ticket/t");
    fire("reply", "2", true, "2");
    await settle();
    expect(seen).toEqual([]);
    expect(FakeXhr.made.map((x) => [x.url, x.responseType])).toEqual([["quillbook-app://local/.ticket/t", "text"]]);
    FakeXhr.made[0].answer('{"text":"大"}');
    await Promise.all([first, second]);
    expect(seen).toEqual(['big {"text":"大"}', "small 2"]);
  });

  test("events keep their order, also behind a large answer", async () => {
    const { api, fire } = load();
    const seen: unknown[] = [];
    void api.event.listen("tick", (e) => seen.push(e.payload));
    fire("reply", "1", true, "1"); // the listener's id
    await settle();
    void api.core.invoke("big");
    fire("replyTicket", "2", "u1");
    fire("event", "tick", '"after the answer"');
    fire("eventTicket", "tick", "u2");
    fire("event", "tick", '"last"');
    expect(seen).toEqual([]);
    // The second address answers first; nothing may overtake the first.
    FakeXhr.made[1].answer('"large"');
    expect(seen).toEqual([]);
    FakeXhr.made[0].answer("{}");
    expect(seen).toEqual(["after the answer", "large", "last"]);
  });

  test("a refused address rejects the call with the refusal's text", async () => {
    const { api, fire } = load();
    const call = api.core.invoke("big");
    fire("replyTicket", "1", "u");
    FakeXhr.made[0].answer("Permission denied (os error 13)", REFUSAL_TYPE);
    await expect(call).rejects.toBe("Permission denied (os error 13)");
  });

  test("an event's payload fetched from its address reaches the listeners", async () => {
    const { api, fire } = load();
    const seen: unknown[] = [];
    void api.event.listen("mcp-invoke", (e) => seen.push(e.payload));
    fire("reply", "1", true, "7");
    await settle();
    fire("eventTicket", "mcp-invoke", "u");
    FakeXhr.made[0].answer('{"id":"m1","payload":"x"}');
    expect(seen).toEqual([{ id: "m1", payload: "x" }]);
  });
});
