// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { App, setToastHook } from "../../../web/src/app";
import { laterStart, removeShell } from "../app/fixture";
import type { FakeShell } from "../platform/fake-shell";

let shell: FakeShell;

beforeEach(() => {
  shell = laterStart();
  setToastHook(() => {});
});

afterEach(removeShell);

let next = 0;
/** Sends one request body as the relay does and answers what the page sent back. */
async function relay(body: unknown): Promise<unknown> {
  const id = `m${++next}`;
  const before = shell.invokes.length;
  shell.emit("mcp-invoke", { id, payload: JSON.stringify(body) });
  const answer = await vi.waitFor(() => {
    const sent = shell.invokes.slice(before).find((c) => c.name === "mcp_respond" && c.args?.id === id);
    if (!sent) throw new Error("no answer yet");
    return sent.args!.payload;
  });
  return answer === null ? null : JSON.parse(answer as string);
}

const callTool = async (name: string, args: object) => {
  const response = (await relay({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } })) as {
    result: { content: { text: string }[]; isError?: boolean };
  };
  const text = response.result.content[0]!.text;
  return response.result.isError ? { error: text } : JSON.parse(text);
};

test("the started App answers MCP requests through the relay with its own documents", async () => {
  const app = new App();
  await app.init();
  expect(shell.argsOf("start_mcp_server")).toEqual({ port: 47123, token: localStorage.getItem("quillbook.mcpToken") });
  expect(app.state.mcp.running).toBe(true);

  const list = (await relay({ jsonrpc: "2.0", id: 1, method: "tools/list" })) as { result: { tools: unknown[] } };
  expect(list.result.tools).toHaveLength(app.actions.list().length);
  expect(await relay({ jsonrpc: "2.0", method: "notifications/initialized" })).toBeNull();

  const { id } = await callTool("create_document", { name: "notes.md", text: "# Title\n\nfirst draft" });
  expect(app.state.activeId).toBe(id);
  expect(await callTool("apply_edits", { edits: [{ find: "first", replace: "$& second" }] })).toEqual({
    id,
    applied: 1,
    skipped: [],
  });
  expect(await callTool("get_document", { id })).toMatchObject({
    name: "notes.md",
    mode: "markdown",
    saved: false,
    dirty: true,
    text: "# Title\n\n$& second draft",
  });
  expect(await callTool("save_document", { id })).toEqual({
    error: "Document has no path yet; save it once from the app before calling save_document",
  });
  expect(await callTool("close_document", { id })).toEqual({
    error: "Document has unsaved changes; save it first or ask the user to close it",
  });
});

test("invokeAction runs the same validated actions", async () => {
  const app = new App();
  await expect(app.invokeAction("get_document", { id: "1" })).rejects.toThrow(
    'Invalid arguments for get_document: "id" must be a number, got string',
  );
  expect(await app.invokeAction("get_app_state")).toMatchObject({ documents: [], activeId: 0 });
});
