import { beforeEach, describe, expect, test, vi } from "vitest";
import {
  ActionRegistry,
  McpHandler,
  attachMcpHandler,
  builtinTools,
  handleMcpText,
  type ActionDescriptor,
} from "../../../web/src/mcp";
import { clearLog, logEntries } from "../../../web/src/shell/log";
import { doc, fakeApp, type FakeApp } from "./fake-app";

// Actions beside the shipped tools, to reach the validation rules that no
// shipped schema uses (integers, typed array items, defaults) and a text result.
const probe: ActionDescriptor<FakeApp> = {
  name: "probe",
  title: "Probe",
  description: "Answers its validated arguments.",
  inputSchema: {
    type: "object",
    properties: {
      count: { type: "integer" },
      tags: { type: "array", items: { type: "string" } },
      meta: { type: "object" },
      mode: { type: "string", enum: ["inline", "block"], default: "inline" },
    },
    required: ["count"],
  },
  run: (args) => args,
};
const echo: ActionDescriptor<FakeApp> = {
  name: "echo",
  title: "Echo",
  description: "Answers a text.",
  inputSchema: { type: "object", properties: { text: { type: "string" } } },
  readOnly: true,
  run: (args) => `said: ${String(args.text)}`,
};
const broken: ActionDescriptor<FakeApp> = {
  name: "broken",
  title: "Broken",
  description: "Throws a value that is not an error.",
  inputSchema: { type: "object", properties: {} },
  run: () => {
    throw "plain text thrown";
  },
};

let app: FakeApp;
let handler: McpHandler<FakeApp>;

function build(): void {
  app = fakeApp([doc({ id: 1, name: "a.md", text: "# A\nbody", savedText: "# A\nbody", path: "/n/a.md" })]);
  const registry = new ActionRegistry<FakeApp>();
  registry.registerAll([...builtinTools<FakeApp>(), probe, echo, broken]);
  handler = new McpHandler(registry, () => ({ app }));
}

beforeEach(build);

const rpc = (id: unknown, method: string, params?: unknown) =>
  JSON.stringify({ jsonrpc: "2.0", id, method, ...(params === undefined ? {} : { params }) });
const call = (name: string, args?: unknown) => rpc(7, "tools/call", args === undefined ? { name } : { name, arguments: args });
const ok = (id: unknown, result: unknown) => ({ jsonrpc: "2.0", id, result });
const err = (id: unknown, code: number, message: unknown) => ({ jsonrpc: "2.0", id, error: { code, message } });
const text = (t: string) => ok(7, { content: [{ type: "text", text: t }] });
const json = (value: unknown) => text(JSON.stringify(value, null, 2));
const toolError = (t: string) => ok(7, { content: [{ type: "text", text: t }], isError: true });

const INSTRUCTIONS =
  "Drives the Quillbook editor. Call get_app_state first to find the open documents, read a document with get_document before rewriting it, and prefer apply_edits for small changes. Use insert_formula instead of hand-writing LaTeX delimiters.";
const initResult = (protocolVersion: string) => ({
  protocolVersion,
  capabilities: { tools: { listChanged: false } },
  serverInfo: { name: "quillbook", version: "0.1.0" },
  instructions: INSTRUCTIONS,
});

describe("JSON-RPC requests and their responses", () => {
  test.for([
    // Framing and shape.
    { name: "a body that is not JSON", body: "{nope", response: err(null, -32700, expect.any(String)) },
    { name: "an empty body", body: "", response: err(null, -32700, expect.any(String)) },
    { name: "an empty object", body: "{}", response: err(null, -32600, "Invalid JSON-RPC request") },
    {
      name: "a batch, refused whole",
      body: `[${rpc(1, "ping")}]`,
      response: err(null, -32600, "Invalid JSON-RPC request"),
    },
    { name: "a JSON text", body: '"ping"', response: err(null, -32600, "Invalid JSON-RPC request") },
    {
      name: "no jsonrpc and no id: the shape is examined before the notification rule",
      body: '{"method":"ping"}',
      response: err(null, -32600, "Invalid JSON-RPC request"),
    },
    {
      name: "jsonrpc as a number",
      body: '{"jsonrpc":2.0,"id":1,"method":"ping"}',
      response: err(null, -32600, "Invalid JSON-RPC request"),
    },
    {
      name: "a method that is not a text",
      body: '{"jsonrpc":"2.0","id":1,"method":5}',
      response: err(null, -32600, "Invalid JSON-RPC request"),
    },
    // Notifications are answered with nothing, whatever the method.
    { name: "the initialized notification", body: rpc(undefined, "notifications/initialized"), response: null },
    { name: "a ping without id", body: '{"jsonrpc":"2.0","method":"ping"}', response: null },
    { name: "a tool call without id", body: '{"jsonrpc":"2.0","method":"tools/call","params":{"name":"nope"}}', response: null },
    // The four methods.
    { name: "ping with id null", body: rpc(null, "ping"), response: ok(null, {}) },
    { name: "ping echoes an object id", body: rpc({ n: [1] }, "ping"), response: ok({ n: [1] }, {}) },
    { name: "initialize with a known version", body: rpc(1, "initialize", { protocolVersion: "2024-11-05" }), response: ok(1, initResult("2024-11-05")) },
    { name: "initialize with an unknown version", body: rpc(1, "initialize", { protocolVersion: "1999-01-01" }), response: ok(1, initResult("2025-06-18")) },
    { name: "initialize without params", body: rpc(1, "initialize"), response: ok(1, initResult("2025-06-18")) },
    { name: "initialize with a version that is not a text", body: rpc(1, "initialize", { protocolVersion: 20250618 }), response: ok(1, initResult("2025-06-18")) },
    { name: "an unknown method", body: rpc("x", "resources/list"), response: err("x", -32601, "Method not found: resources/list") },
    // tools/call: its own failures are -32603, a tool's are results marked as errors.
    { name: "tools/call without params", body: rpc(7, "tools/call"), response: err(7, -32603, "tools/call requires a tool name") },
    { name: "tools/call with an empty name", body: call(""), response: err(7, -32603, "tools/call requires a tool name") },
    { name: "tools/call with array params", body: rpc(7, "tools/call", ["echo"]), response: err(7, -32603, "tools/call requires a tool name") },
    { name: "an unknown tool", body: call("nope"), response: toolError("Unknown action: nope") },
    { name: "a tool answering a text", body: call("echo", { text: "hi" }), response: text("said: hi") },
    { name: "a tool answering an object", body: call("get_document", { id: 1 }), response: json({ id: 1, name: "a.md", saved: true, mode: "markdown", encoding: "utf-8", eol: "lf", viewMode: "split", dirty: false, text: "# A\nbody" }) },
    { name: "a tool throwing a non-error", body: call("broken"), response: toolError("plain text thrown") },
    { name: "a tool's own failure", body: call("get_document", { id: 3.5 }), response: toolError("No document with id 3.5") },
    // Argument validation.
    { name: "arguments missing count as {}", body: call("echo"), response: text("said: undefined") },
    { name: "arguments null count as {}", body: call("probe", null), response: toolError('Invalid arguments for probe: missing required parameter "count"') },
    { name: "arguments as an array", body: call("get_app_state", [1]), response: toolError("Invalid arguments for get_app_state: arguments must be an object") },
    { name: "arguments as a text", body: call("get_app_state", "{}"), response: toolError("Invalid arguments for get_app_state: arguments must be an object") },
    { name: "an extra key fails before a missing required one", body: call("probe", { extra: 1 }), response: toolError('Invalid arguments for probe: unknown parameter "extra"') },
    { name: "an inherited name is no parameter", body: call("echo", { toString: "x" }), response: toolError('Invalid arguments for echo: unknown parameter "toString"') },
    { name: "a missing required text", body: call("set_document_text", {}), response: toolError('Invalid arguments for set_document_text: missing required parameter "text"') },
    { name: "an id given as a text", body: call("get_document", { id: "3" }), response: toolError('Invalid arguments for get_document: "id" must be a number, got string') },
    { name: "an id given as null is present and refused", body: call("get_document", { id: null }), response: toolError('Invalid arguments for get_document: "id" must be a number, got null') },
    { name: "an array where a text is due", body: call("show_message", { message: ["a"] }), response: toolError('Invalid arguments for show_message: "message" must be a string, got array') },
    { name: "an enum value in the wrong case", body: call("set_view_mode", { mode: "Edit" }), response: toolError('Invalid arguments for set_view_mode: "mode" must be one of: edit, split, preview') },
    { name: "a number for an enum text fails on the type", body: call("set_view_mode", { mode: 1 }), response: toolError('Invalid arguments for set_view_mode: "mode" must be a string, got number') },
    { name: "a fraction for an integer", body: call("probe", { count: 1.5 }), response: toolError('Invalid arguments for probe: "count" must be an integer') },
    { name: "a text for an integer", body: call("probe", { count: "1" }), response: toolError('Invalid arguments for probe: "count" must be an integer') },
    { name: "a bad array element names its index", body: call("probe", { count: 1, tags: ["a", 2] }), response: toolError('Invalid arguments for probe: "tags[1]" must be a string, got number') },
    { name: "null is not defaulted", body: call("probe", { count: 1, mode: null }), response: toolError('Invalid arguments for probe: "mode" must be a string, got null') },
    {
      name: "validated arguments: declaration order, defaults added, objects unchecked",
      body: call("probe", { meta: "not an object", tags: [], count: 2 }),
      response: json({ count: 2, tags: [], meta: "not an object", mode: "inline" }),
    },
    { name: "null passes as an object", body: call("probe", { count: 0, meta: null }), response: json({ count: 0, meta: null, mode: "inline" }) },
    { name: "a text element passes as an object item; the tool refuses it", body: call("apply_edits", { edits: ["x"] }), response: toolError("edits[0] must be an object") },
  ])("$name", async ({ body, response }) => {
    const answer = await handleMcpText(handler, body);
    expect(answer === null ? null : JSON.parse(answer)).toEqual(response);
  });

  test("responses are compact JSON with keys in protocol order", async () => {
    expect(await handleMcpText(handler, rpc(1, "ping"))).toBe('{"jsonrpc":"2.0","id":1,"result":{}}');
    expect(await handleMcpText(handler, '{"jsonrpc":"2.0","id":2,"method":"x"}')).toBe(
      '{"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: x"}}',
    );
    const failed = await handleMcpText(handler, call("nope"));
    expect(Object.keys(JSON.parse(failed!).result)).toEqual(["content", "isError"]);
  });

  test("a handler that throws anyway is answered like a parse failure", async () => {
    const answer = await handleMcpText({ handle: () => Promise.reject(new Error("boom")) }, rpc(1, "ping"));
    expect(JSON.parse(answer!)).toEqual(err(null, -32700, "boom"));
  });
});

describe("tools/list", () => {
  async function tools(): Promise<Record<string, unknown>[]> {
    const answer = await handleMcpText(handler, rpc(1, "tools/list"));
    return JSON.parse(answer!).result.tools;
  }

  test("lists the built-in tools first, in order, then what was registered after them", async () => {
    expect((await tools()).map((t) => t.name)).toEqual([
      "get_app_state", "get_document", "get_selection", "get_outline", "create_document", "open_document",
      "save_document", "export_docx", "export_pdf", "set_document_text", "insert_text", "apply_edits",
      "close_document", "set_view_mode", "insert_formula", "show_message", "share_document",
      "probe", "echo", "broken",
    ]);
  });

  test("only read-only tools carry the read-only annotation", async () => {
    const annotated = (await tools()).filter((t) => "annotations" in t);
    expect(annotated.map((t) => [t.name, t.annotations])).toEqual(
      ["get_app_state", "get_document", "get_selection", "get_outline", "echo"].map((n) => [n, { readOnlyHint: true }]),
    );
  });

  test("every descriptor has its keys in order, and schemas are sent as declared", async () => {
    const list = await tools();
    for (const tool of list) expect(Object.keys(tool).slice(0, 4)).toEqual(["name", "title", "description", "inputSchema"]);
    const byName = new Map(list.map((t) => [t.name, t]));
    expect(byName.get("insert_text")).toMatchObject({
      title: "Insert text",
      inputSchema: {
        type: "object",
        properties: {
          text: { type: "string", description: "Text to insert" },
          at: { type: "string", enum: ["cursor", "end"], default: "cursor", description: "Where to insert" },
          id: { type: "number", description: "Document id; defaults to the active document" },
        },
        required: ["text"],
      },
    });
    expect(Object.keys((byName.get("insert_text")!.inputSchema as { properties: object }).properties)).toEqual(["text", "at", "id"]);
    expect(byName.get("apply_edits")!.inputSchema).toEqual({
      type: "object",
      properties: {
        edits: { type: "array", items: { type: "object" }, description: "Ordered list of { find, replace, replaceAll? }" },
        id: { type: "number", description: "Document id; defaults to the active document" },
      },
      required: ["edits"],
    });
    expect(byName.get("close_document")!.inputSchema).toEqual({
      type: "object",
      properties: { id: { type: "number", description: "Document id to close" } },
      required: ["id"],
    });
    expect(byName.get("get_app_state")!.inputSchema).toEqual({ type: "object", properties: {} });
  });

  test("required arguments per tool", async () => {
    const required = Object.fromEntries(
      (await tools()).map((t) => [t.name, (t.inputSchema as { required?: string[] }).required ?? []]),
    );
    expect(required).toMatchObject({
      open_document: ["path"],
      set_document_text: ["text"],
      insert_text: ["text"],
      apply_edits: ["edits"],
      close_document: ["id"],
      set_view_mode: ["mode"],
      insert_formula: ["latex"],
      show_message: ["message"],
      create_document: [],
      share_document: [],
    });
  });
});

describe("the registry", () => {
  test("a second action of the same name is refused", () => {
    const registry = new ActionRegistry<FakeApp>();
    registry.register(echo);
    expect(() => registry.register({ ...echo })).toThrow("Action already registered: echo");
    expect(registry.list()).toHaveLength(1);
  });

  test("runs are logged with their outcome; lookups and validation are not", async () => {
    clearLog();
    await handleMcpText(handler, call("nope"));
    await handleMcpText(handler, call("get_document", { id: "x" }));
    expect(logEntries()).toEqual([]);
    await handleMcpText(handler, call("get_app_state"));
    await handleMcpText(handler, call("get_document", { id: 9 }));
    expect(logEntries().map((e) => [e.level, e.scope, e.message, e.detail?.split("\n")[0]])).toEqual([
      ["action", "action", "get_app_state", "ok"],
      ["error", "action", "get_document 执行失败", "Error: No document with id 9"],
    ]);
  });
});

describe("attachMcpHandler", () => {
  function relay() {
    let deliver: (id: string, payload: string | null) => void = () => {};
    const answers: [string, string | null][] = [];
    const platform = {
      onMcpInvoke: vi.fn((cb: typeof deliver) => {
        deliver = cb;
      }),
      respondMcp: vi.fn((id: string, payload: string | null) => {
        answers.push([id, payload]);
      }),
    };
    return { platform, answers, send: (id: string, payload: string | null) => deliver(id, payload) };
  }

  test("answers each request under its id as it completes, and notifications with null", async () => {
    let release: () => void = () => {};
    const slow: ActionDescriptor<FakeApp> = {
      ...echo,
      name: "slow",
      run: () => new Promise<string>((resolve) => (release = () => resolve("late"))),
    };
    const registry = new ActionRegistry<FakeApp>();
    registry.registerAll([slow]);
    const { platform, answers, send } = relay();
    expect(attachMcpHandler(platform, new McpHandler(registry, () => ({ app })))).toBe(true);
    send("m1", call("slow"));
    send("m2", rpc(2, "ping"));
    send("m3", rpc(undefined, "notifications/initialized"));
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(answers).toEqual([
      ["m2", '{"jsonrpc":"2.0","id":2,"result":{}}'],
      ["m3", null],
    ]);
    release();
    await vi.waitFor(() => expect(answers).toHaveLength(3));
    expect(answers[2]![0]).toBe("m1");
    expect(JSON.parse(answers[2]![1]!).result.content[0].text).toBe("late");
  });

  test("a failing respond does not stop later requests", async () => {
    const { platform, answers, send } = relay();
    const respond = platform.respondMcp.getMockImplementation()!;
    platform.respondMcp.mockImplementation((id, payload) => {
      if (id === "m1") throw new Error("unknown MCP request id: m1");
      respond(id, payload);
    });
    attachMcpHandler(platform, handler);
    send("m1", rpc(1, "ping"));
    send("m2", null);
    send("m3", rpc(3, "ping"));
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(Object.fromEntries(answers.map(([id, p]) => [id, JSON.parse(p!).error?.code ?? "ok"]))).toEqual({
      m2: -32700,
      m3: "ok",
    });
  });

  test("a platform without the relay methods is not attached", () => {
    expect(attachMcpHandler({ onMcpInvoke: () => {} }, handler)).toBe(false);
    expect(attachMcpHandler({}, handler)).toBe(false);
  });
});
