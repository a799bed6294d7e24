import { toast } from "../app/hooks";
import type { Document, ShareCapabilities } from "../app/types";
import { renderOptions } from "../markdown/options";
import { renderersReady } from "../markdown/ready";
import { copyTextToClipboard } from "../mcp/clipboard";
import type { Platform, ShareTarget } from "../platform";
import { logError, logWarn } from "../shell/log";
import type { SharePayload } from "./payload";

/** How a share ended. */
export type ShareOutcome =
  | { kind: "sheet" }
  | { kind: "target"; label: string; /** The application's window was raised, not started. */ focused: boolean }
  | { kind: "copied" }
  | { kind: "failed" }
  | { kind: "cancelled" };

/** The Web Share function of the page, where the web view has one. */
type WebShare = (data: { title?: string; text?: string }) => Promise<void>;

/** What a share runs on besides the platform; tests give their own. */
export interface ShareDeps {
  copy(text: string): Promise<boolean>;
  webShare: WebShare | null;
}

function pageWebShare(): WebShare | null {
  const nav = typeof navigator === "undefined" ? undefined : navigator;
  return typeof nav?.share === "function" ? (data) => nav.share(data) : null;
}

const pageDeps = (): ShareDeps => ({ copy: copyTextToClipboard, webShare: pageWebShare() });

function isShareTarget(value: unknown): value is ShareTarget {
  const t = value as ShareTarget | null;
  return typeof t === "object" && t !== null && typeof t.id === "string" && typeof t.label === "string";
}

/** The chat applications of the native side (none when it fails) and whether a share sheet exists. */
export async function detectShareCapabilities(platform: Platform, webShare = pageWebShare()): Promise<ShareCapabilities> {
  let targets: ShareTarget[] = [];
  try {
    const answer = (await platform.shareTargets?.()) ?? [];
    targets = Array.isArray(answer) ? answer.filter(isShareTarget) : [];
  } catch {
    targets = [];
  }
  return { osSheet: webShare !== null, targets };
}

/**
 * Hands `payload` out: with a target, its text goes on the clipboard and the native side
 * raises or starts the application; without one, to the share sheet when there is one, else
 * onto the clipboard.
 */
export async function shareViaPlatform(
  platform: Platform,
  payload: SharePayload,
  target: ShareTarget | null,
  deps: ShareDeps = pageDeps(),
): Promise<ShareOutcome> {
  if (target) {
    // Without the text on the clipboard the application is not raised: what the user would
    // paste there is whatever was copied before.
    if (!(await deps.copy(payload.text))) return { kind: "failed" };
    const answer = (await platform.shareTo?.(target.id)) ?? null;
    if (answer === null) {
      logWarn("share", "未能切到或打开目标应用", target.id);
      return { kind: "copied" };
    }
    return { kind: "target", label: target.label, focused: answer === "focused" };
  }
  if (deps.webShare) {
    try {
      await deps.webShare({ title: payload.title, text: payload.text });
      return { kind: "sheet" };
    } catch {
      return { kind: "cancelled" };
    }
  }
  return (await deps.copy(payload.text)) ? { kind: "copied" } : { kind: "failed" };
}

/** The part of the App that sharing works on. */
export interface ShareApp {
  readonly state: { share: ShareCapabilities; previewBreaks: boolean };
  readonly platform: Platform;
  readonly editor?: { getSelection(): string } | null;
  active(): Document | null;
}

type PayloadModule = typeof import("./payload");
let payloadLoaded: PayloadModule | null = null;

/**
 * The payload's module: it renders with the Markdown pipeline, which is no part of the start.
 * Once in, it is used as it is: asking the engine for a loaded module again still costs a
 * wait of tens of milliseconds on a busy page.
 */
async function payloadModule(): Promise<PayloadModule> {
  payloadLoaded ??= await import("./payload");
  return payloadLoaded;
}

async function payloadOf(app: ShareApp, doc: Document): Promise<SharePayload> {
  const { buildSharePayload } = payloadLoaded ?? (await payloadModule());
  return buildSharePayload(doc, app.editor?.getSelection() ?? "", renderOptions(app.state.previewBreaks));
}

function report(outcome: ShareOutcome): void {
  switch (outcome.kind) {
    case "sheet":
      return toast("share.sheetOpened");
    case "target":
      return toast(outcome.focused ? "share.focused" : "share.launched", { name: outcome.label });
    case "copied":
      return toast("share.copied");
    case "failed":
      logError("share", "复制失败");
      return toast("share.copyFailed");
    case "cancelled":
      return;
  }
}

/**
 * Shares the active document, or its selection, with the detected target of that exact id
 * (another id counts as none) and shows the outcome. Nothing without an active document.
 */
export async function shareDocument(app: ShareApp, targetId?: string, deps: ShareDeps = pageDeps()): Promise<ShareOutcome | null> {
  const doc = app.active();
  if (!doc) return null;
  // The plain text shows a formula as KaTeX reads it, never its placeholder.
  if (doc.mode === "markdown") await renderersReady();
  const payload = await payloadOf(app, doc);
  const target = targetId === undefined ? null : (app.state.share.targets.find((t) => t.id === targetId) ?? null);
  const outcome = await shareViaPlatform(app.platform, payload, target, deps);
  report(outcome);
  return outcome;
}

/** Copies the active document, or its selection, as plain text or as its Markdown source. */
export async function copyDocumentAs(
  app: ShareApp,
  kind: "text" | "markdown",
  copy: (text: string) => Promise<boolean> = copyTextToClipboard,
): Promise<boolean | null> {
  const doc = app.active();
  if (!doc) return null;
  if (kind === "text" && doc.mode === "markdown") await renderersReady();
  // The Markdown source needs no render.
  const text = kind === "markdown" ? (payloadLoaded ?? (await payloadModule())).shareSource(doc, app.editor?.getSelection() ?? "") : (await payloadOf(app, doc)).text;
  const copied = await copy(text);
  if (!copied) logError("share", "复制失败");
  toast(copied ? "share.copied" : "share.copyFailed");
  return copied;
}
