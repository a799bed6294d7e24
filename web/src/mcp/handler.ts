import type { Platform } from "../platform";
import type { ActionContext, ActionDescriptor, ActionRegistry } from "./registry";
import { isRecord } from "../util/json";

/// JSON-RPC error codes the handler answers with.
export const MCP_ERROR_CODES = {
  /// The body is not JSON (id null).
  parse: -32700,
  /// The message is not an accepted request (id null).
  invalidRequest: -32600,
  /// The method is not one of the four.
  methodNotFound: -32601,
  /// Handling the method threw.
  internal: -32603,
} as const;

/// Protocol versions the server speaks, newest first; the first is the default.
export const MCP_PROTOCOL_VERSIONS = ["2025-06-18", "2025-03-26", "2024-11-05"] as const;

/// What `initialize` tells the client about this server.
export const MCP_SERVER_INFO = {
  name: "quillbook",
  version: "0.1.0",
  instructions:
    "Drives the Quillbook editor. Call get_app_state first to find the open documents, read a document with get_document before rewriting it, and prefer apply_edits for small changes. Use insert_formula instead of hand-writing LaTeX delimiters.",
} as const;

/// A JSON-RPC id: any JSON value, echoed unchanged.
export type JsonRpcId = unknown;

export interface JsonRpcSuccess {
  jsonrpc: "2.0";
  id: JsonRpcId;
  result: unknown;
}

export interface JsonRpcError {
  jsonrpc: "2.0";
  id: JsonRpcId;
  error: { code: number; message: string };
}

export type JsonRpcResponse = JsonRpcSuccess | JsonRpcError;

/// One element of the `tools/list` result.
export interface ToolDescriptor {
  name: string;
  title: string;
  description: string;
  inputSchema: ActionDescriptor["inputSchema"];
  annotations?: { readOnlyHint: true };
}

/// The result of `tools/call`: one text item, marked when the call failed.
export interface ToolResult {
  content: { type: "text"; text: string }[];
  isError?: true;
}

const success = (id: JsonRpcId, result: unknown): JsonRpcSuccess => ({ jsonrpc: "2.0", id, result });
const failure = (id: JsonRpcId, code: number, message: string): JsonRpcError => ({
  jsonrpc: "2.0",
  id,
  error: { code, message },
});

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/// The text of a tool result: texts pass unchanged, anything else becomes JSON
/// indented by two spaces, keys in the order the action built them.
export function formatToolResult(value: unknown): string {
  if (typeof value === "string") return value;
  return JSON.stringify(value, null, 2) ?? "null";
}

/// The page's MCP server: answers one JSON-RPC message at a time from the
/// action registry and keeps nothing between messages, so `initialize` is
/// optional and may come any number of times.
export class McpHandler<TApp = unknown> {
  constructor(
    private readonly actions: ActionRegistry<TApp>,
    private readonly makeContext: () => ActionContext<TApp>,
  ) {}

  /// The response to one parsed message, or null for a notification.
  /// Never rejects.
  async handle(message: unknown): Promise<JsonRpcResponse | null> {
    // The shape is examined before the notification rule: a malformed message
    // without an id still gets an answer. A batch is refused as a whole.
    if (!isRecord(message) || message.jsonrpc !== "2.0" || typeof message.method !== "string") {
      return failure(null, MCP_ERROR_CODES.invalidRequest, "Invalid JSON-RPC request");
    }
    if (message.id === undefined) return null;
    const id = message.id;
    try {
      switch (message.method) {
        case "initialize":
          return success(id, this.initialize(message.params));
        case "ping":
          return success(id, {});
        case "tools/list":
          return success(id, { tools: this.listTools() });
        case "tools/call":
          return success(id, await this.callTool(message.params));
        default:
          return failure(id, MCP_ERROR_CODES.methodNotFound, `Method not found: ${message.method}`);
      }
    } catch (error) {
      return failure(id, MCP_ERROR_CODES.internal, messageOf(error));
    }
  }

  /// The `initialize` result: the requested protocol version when it is one
  /// we speak, else the newest.
  initialize(params: unknown): Record<string, unknown> {
    const requested = isRecord(params) ? params.protocolVersion : undefined;
    const known = (MCP_PROTOCOL_VERSIONS as readonly unknown[]).includes(requested);
    return {
      protocolVersion: known ? requested : MCP_PROTOCOL_VERSIONS[0],
      capabilities: { tools: { listChanged: false } },
      serverInfo: { name: MCP_SERVER_INFO.name, version: MCP_SERVER_INFO.version },
      instructions: MCP_SERVER_INFO.instructions,
    };
  }

  /// Every action as a tool descriptor, in registry order.
  listTools(): ToolDescriptor[] {
    return this.actions.list().map((action) => ({
      name: action.name,
      title: action.title,
      description: action.description,
      inputSchema: action.inputSchema,
      ...(action.readOnly === true ? { annotations: { readOnlyHint: true as const } } : {}),
    }));
  }

  /// The `tools/call` result. Only a missing tool name throws; every failure
  /// of the action itself, its lookup or its arguments is a result marked as
  /// an error, so the client sees the action's own message.
  async callTool(params: unknown): Promise<ToolResult> {
    const p = typeof params === "object" && params !== null ? (params as Record<string, unknown>) : {};
    const name = p.name;
    if (typeof name !== "string" || name === "") throw new Error("tools/call requires a tool name");
    let text: string;
    try {
      const result = await this.actions.invoke(name, p.arguments ?? {}, this.makeContext());
      text = formatToolResult(result);
    } catch (error) {
      return { content: [{ type: "text", text: messageOf(error) }], isError: true };
    }
    return { content: [{ type: "text", text }] };
  }
}

/// The response text for one request body, or null when nothing is to be
/// sent (a notification). Never rejects.
export async function handleMcpText(handler: Pick<McpHandler, "handle">, text: string): Promise<string | null> {
  try {
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch (error) {
      return JSON.stringify(failure(null, MCP_ERROR_CODES.parse, messageOf(error)));
    }
    const response = await handler.handle(message);
    return response === null ? null : JSON.stringify(response);
  } catch (error) {
    return JSON.stringify(failure(null, MCP_ERROR_CODES.parse, messageOf(error)));
  }
}

/// Connect the handler to the relay: each "mcp-invoke" is answered under its
/// own id as soon as it is handled, so a slow tool does not hold back the next
/// request. Answers false, attaching nothing, when the platform cannot carry MCP.
export function attachMcpHandler(
  platform: Pick<Platform, "onMcpInvoke" | "respondMcp">,
  handler: Pick<McpHandler, "handle">,
): boolean {
  const { onMcpInvoke, respondMcp } = platform;
  if (typeof onMcpInvoke !== "function" || typeof respondMcp !== "function") return false;
  onMcpInvoke.call(platform, (id, payload) => {
    void handleMcpText(handler, payload ?? "").then((answer) => {
      try {
        respondMcp.call(platform, id, answer);
      } catch {
        // The relay has given up on this id (its wait ran out); nobody is left to answer.
      }
    });
  });
  return true;
}
