import { toast } from "../app/hooks";
import type { McpStatus } from "../app/types";
import type { Platform } from "../platform";
import { translate } from "../shell/i18n/translate";
import { logError, logInfo } from "../shell/log";
import { readToken, type PrefStore } from "../shell/prefs";
import { copyTextToClipboard } from "./clipboard";
import "./mcp.css";

/// The first port the relay tries; it moves up to nine ports further when
/// this one is taken.
export const MCP_PORT = 47123;

/// What the endpoint functions need of the `App`.
export interface McpEndpointHost {
  readonly platform: Pick<Platform, "startMcpServer" | "stopMcpServer" | "getPref" | "setPref">;
  readonly state: { mcp: McpStatus };
  readonly statusEl: HTMLElement;
  randomToken(): string;
  startMcp(): Promise<void>;
}

/// The endpoint URL of a relay bound to `port`.
export function endpointUrl(port: number, token: string): string {
  return `http://127.0.0.1:${port}/mcp/${token}`;
}

/// The port text of an endpoint URL; "" without a URL or when it does not parse.
export function endpointPort(url: string | null | undefined): string {
  if (!url) return "";
  try {
    return new URL(url).port;
  } catch {
    return "";
  }
}

const TOKEN_TAIL = /\/mcp\/[0-9a-fA-F]{32}$/;

/// The endpoint with its token hidden, for the diagnostics: "-" without a URL.
export function maskEndpoint(url: string | null | undefined): string {
  if (!url) return "-";
  return url.replace(TOKEN_TAIL, "/mcp/" + "\u2022".repeat(8));
}

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function prefStore(platform: McpEndpointHost["platform"]): PrefStore {
  return {
    getPref: (key) => (platform.getPref ? platform.getPref(key) : Promise.resolve(null)),
    setPref: (key, value) => (platform.setPref ? platform.setPref(key, value) : Promise.resolve()),
  };
}

/// Start the relay with the stored token (a missing or malformed one is
/// replaced and stored first, so client configurations keep working across
/// starts) and show the outcome in the state and the status bar.
export async function startMcpEndpoint(host: McpEndpointHost): Promise<void> {
  const platform = host.platform;
  if (typeof platform.startMcpServer !== "function") return;
  const mcp = host.state.mcp;
  try {
    const token = await readToken(prefStore(platform), "mcpToken", () => host.randomToken());
    const answer = await platform.startMcpServer({ port: MCP_PORT, token });
    mcp.supported = true;
    if (answer && typeof answer.port === "number") {
      mcp.running = true;
      mcp.endpoint = endpointUrl(answer.port, token);
      logInfo("mcp", "MCP 服务已启动", `port=${answer.port}`);
    } else {
      mcp.running = false;
      mcp.endpoint = null;
      logError("mcp", "MCP 服务启动失败", "no free port");
      toast("mcp.failed");
    }
  } catch (error) {
    mcp.supported = true;
    mcp.running = false;
    mcp.endpoint = null;
    logError("mcp", "MCP 服务启动失败", error);
    // A native failure text is shown as it is (the hook leaves a non-key unchanged).
    toast(failureText(error));
  }
  renderMcpStatus(host);
}

/// Stop the relay and show it as stopped.
export async function stopMcpEndpoint(host: McpEndpointHost): Promise<void> {
  try {
    await host.platform.stopMcpServer?.();
  } catch (error) {
    // The relay may still run; a later start answers the port in force.
    logError("mcp", "MCP 服务停止失败", error);
  }
  host.state.mcp.running = false;
  host.state.mcp.endpoint = null;
  renderMcpStatus(host);
}

/// The status bar item of the endpoint (`data-sb` "mcp"): a click copies the
/// endpoint while the relay runs and starts it while it is stopped.
export function mcpStatusButton(host: McpEndpointHost): HTMLButtonElement {
  const { supported, running, endpoint } = host.state.mcp;
  const button = document.createElement("button");
  button.type = "button";
  button.className = "qb-sb-item qb-sb-mcp";
  button.dataset.sb = "mcp";
  if (!supported) {
    button.disabled = true;
    button.textContent = translate("mcp.unsupported");
    button.title = translate("mcp.tipUnsupported");
    return button;
  }
  if (running && endpoint) {
    button.dataset.state = "on";
    button.textContent = `${translate("mcp.label")} :${endpointPort(endpoint)}`;
    button.title = translate("mcp.tipRunning");
    button.dataset.endpoint = endpoint;
    button.addEventListener("click", () => void copyEndpoint(endpoint));
    return button;
  }
  button.dataset.state = "off";
  button.textContent = translate("mcp.off");
  button.title = translate("mcp.tipStopped");
  button.dataset.endpoint = "";
  button.addEventListener("click", () => void host.startMcp());
  return button;
}

async function copyEndpoint(endpoint: string): Promise<void> {
  if (typeof navigator === "undefined" || !navigator.clipboard) return;
  toast((await copyTextToClipboard(endpoint)) ? "mcp.copied" : "share.copyFailed");
}

/// Draw the endpoint's item into the status bar, in place of the one shown.
export function renderMcpStatus(host: McpEndpointHost): void {
  const item = mcpStatusButton(host);
  const shown = host.statusEl.querySelector('[data-sb="mcp"]');
  if (shown) shown.replaceWith(item);
  else host.statusEl.append(item);
}
