import { toast } from "../app/hooks";
import type { McpStatus } from "../app/types";
import type { Platform } from "../platform";
import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead, dialogNote } from "../shell/dialog-parts";
import { translate } from "../shell/i18n/translate";
import { closeDialog, openModal } from "../shell/modal";
import { copyTextToClipboard } from "./clipboard";
import { maskEndpoint } from "./endpoint";
import "./mcp.css";

/// The facts the diagnostics show, as of the moment the dialog opens.
export interface McpDoctorFacts {
  supported: boolean;
  running: boolean;
  /// The full endpoint URL; the dialog shows it masked.
  endpoint: string | null;
  toolCount: number;
  /// The executable's path, or null when the platform cannot tell.
  appPath: string | null;
  platformKind: string;
}

/// Options of `showMcpDoctorDialog`: the facts and what its buttons do.
export interface McpDoctorOptions extends McpDoctorFacts {
  copyOpencode(): void | Promise<unknown>;
  copyClaude(): void | Promise<unknown>;
  /// Stop and start the relay; the button stays disabled until it settles.
  restart(): Promise<void>;
  /// Put the diagnostics text on the clipboard and say so.
  copyDiagnostics(text: string): void | Promise<unknown>;
}

function statusText(facts: McpDoctorFacts): string {
  if (facts.running) return translate("mcp.running");
  return translate(facts.supported ? "mcp.stopped" : "mcp.unsupported");
}

/// The text "Copy diagnostics" copies: six lines, the token masked.
export function mcpDiagnosticsText(facts: McpDoctorFacts): string {
  return [
    "Quillbook MCP diagnostics",
    `platform: ${facts.platformKind}`,
    `status: ${statusText(facts)}`,
    `endpoint: ${maskEndpoint(facts.endpoint)}`,
    `tools: ${facts.toolCount}`,
    `app: ${facts.appPath ?? "-"}`,
  ].join("\n");
}

function line(labelKey: string, value: string): HTMLElement {
  const el = document.createElement("div");
  el.className = "qb-mcp-doctor-line";
  el.textContent = `${translate(labelKey)}: ${value}`;
  return el;
}

/// The MCP diagnostics dialog. It shows the facts it was given and does not
/// redraw after a restart: the status bar shows the new state. Answers the
/// dialog, or null when the page has no dialog host.
export function showMcpDoctorDialog(options: McpDoctorOptions): HTMLElement | null {
  const title = translate("action.mcpDoctor");
  const closeLabel = translate("about.close");

  const status = document.createElement("div");
  status.className = "qb-mcp-doctor-status";
  status.dataset.state = options.running ? "ok" : "off";
  status.textContent = statusText(options);

  const hint = dialogNote(translate("mcp.doctorHint"));
  hint.classList.add("qb-mcp-doctor-hint");
  const body = dialogBody(
    status,
    line("mcp.endpoint", maskEndpoint(options.endpoint)),
    line("mcp.tools", String(options.toolCount)),
    line("mcp.appPath", options.appPath ?? "-"),
    hint,
  );
  body.classList.add("qb-mcp-doctor-body");

  const restart = dialogButton(translate("mcp.restart"), () => {
    restart.disabled = true;
    void Promise.resolve()
      .then(() => options.restart())
      .catch(() => {})
      .finally(() => {
        restart.disabled = false;
      });
  });
  restart.disabled = !options.supported;
  const close = dialogButton(closeLabel, closeDialog, true);
  const actions = dialogActions(
    dialogButton(translate("action.copyMcpConfigOpencode"), () => void options.copyOpencode()),
    dialogButton(translate("action.copyMcpConfigClaude"), () => void options.copyClaude()),
    restart,
    dialogButton(translate("mcp.copyDiagnostics"), () => void options.copyDiagnostics(mcpDiagnosticsText(options))),
    close,
  );
  actions.classList.add("qb-mcp-doctor-actions");

  const dialog = createDialog({ label: title, className: "qb-mcp-doctor" });
  dialog.append(dialogHead(title, closeLabel, closeDialog), body, actions);
  if (!openModal(dialog, closeDialog)) return null;
  close.focus({ preventScroll: true });
  return dialog;
}

/// Copy the diagnostics text and say whether it worked.
export async function copyDiagnostics(text: string): Promise<boolean> {
  const copied = await copyTextToClipboard(text);
  toast(copied ? "mcp.diagnosticsCopied" : "share.copyFailed");
  return copied;
}

/// What `showMcpDoctor` needs of the `App`.
export interface McpDoctorHost {
  readonly platform: Pick<Platform, "appPath" | "kind">;
  readonly state: { mcp: McpStatus };
  readonly actions: { list(): readonly unknown[] };
  startMcp(): Promise<void>;
  stopMcp(): Promise<void>;
  copyMcpConfigText(kind: string): Promise<boolean>;
}

/// Gather the facts of this moment and open the diagnostics dialog.
export async function showMcpDoctor(host: McpDoctorHost): Promise<void> {
  const appPath = host.platform.appPath ? await host.platform.appPath() : null;
  const { supported, running, endpoint } = host.state.mcp;
  showMcpDoctorDialog({
    supported,
    running,
    endpoint,
    toolCount: host.actions.list().length,
    appPath,
    platformKind: host.platform.kind,
    copyOpencode: () => host.copyMcpConfigText("opencode"),
    copyClaude: () => host.copyMcpConfigText("claude"),
    restart: async () => {
      await host.stopMcp();
      await host.startMcp();
    },
    copyDiagnostics,
  });
}
