import { toast } from "../app/hooks";
import type { Platform } from "../platform";
import { copyTextToClipboard } from "./clipboard";

/// The configuration schema that OpenCode publishes.
export const OPENCODE_SCHEMA_URL = "https://opencode.ai/config.json";

/// The client configurations the page copies: "opencode", and the
/// "mcpServers" form that Claude, Cursor and most other clients read.
export type McpConfigKind = "opencode" | "claude";

/// A client configuration that starts `quillbook mcp` over standard input
/// and output. Any kind other than "opencode" gives the "claude" form.
export function mcpClientConfig(kind: string, appPath: string): Record<string, unknown> {
  if (kind === "opencode") {
    return {
      $schema: OPENCODE_SCHEMA_URL,
      mcp: { servers: { quillbook: { type: "local", command: [appPath, "mcp"] } } },
    };
  }
  return { mcpServers: { quillbook: { command: appPath, args: ["mcp"] } } };
}

/// The configuration as the JSON text that is copied, indented by two spaces.
export function mcpConfigText(kind: string, appPath: string): string {
  return JSON.stringify(mcpClientConfig(kind, appPath), null, 2);
}

/// Copy a client configuration for the running executable. Answers whether
/// it reached the clipboard; every outcome shows a toast.
export async function copyMcpConfigText(platform: Pick<Platform, "appPath">, kind: string): Promise<boolean> {
  const path = platform.appPath ? await platform.appPath() : null;
  if (!path) {
    toast("msg.mcpConfigUnavailable");
    return false;
  }
  const copied = await copyTextToClipboard(mcpConfigText(kind, path));
  toast(copied ? "msg.mcpConfigCopied" : "share.copyFailed");
  return copied;
}
