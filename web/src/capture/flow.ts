import type { Platform } from "../platform";
import type { ClipboardCapture } from "../platform";
import { toast } from "../app/hooks";
import { messageDialog } from "../shell/dialogs";
import { translate } from "../shell/i18n/translate";
import { classifyCapture, isAiSourceLabel, isBelowMinChars, type CaptureClassification } from "./classify";
import { convertClipboardContent } from "./convert";
import { clipboardPreview } from "./preview-line";
import { showCapturePrompt } from "./prompt";
import { isBlank } from "./text";

/** What the capture flow needs of the App. */
export interface CaptureApp {
  readonly state: { clipboardWatch: boolean; clipboardMinChars: number };
  pendingCapture: ClipboardCapture | null;
  readonly platform: Platform;
  /** A new unsaved tab that becomes active; the App makes the text's line ends LF. */
  createDocument(args: { name?: string | null; text?: string | null }): number;
}

function offerable(app: CaptureApp, c: CaptureClassification): boolean {
  return !c.excluded && (c.kind === "markdown" || isAiSourceLabel(c.sourceLabel));
}

function pageIsActive(): boolean {
  return typeof document !== "undefined" && document.visibilityState === "visible" && document.hasFocus();
}

/** "clipboard-watch": keeps a capture the page would offer, and offers it at once when the window is in front. */
export async function handleClipboardWatch(app: CaptureApp, capture: ClipboardCapture): Promise<void> {
  if (!app.state.clipboardWatch) return;
  if (isBelowMinChars(capture.text ?? "", app.state.clipboardMinChars)) {
    app.pendingCapture = null;
    return;
  }
  const c = classifyCapture(capture);
  if (c.excluded || c.kind === "code" || !offerable(app, c)) {
    app.pendingCapture = null;
    return;
  }
  app.pendingCapture = capture;
  let active: boolean;
  try {
    active = app.platform.isMainActive ? await app.platform.isMainActive() : pageIsActive();
  } catch {
    active = pageIsActive();
  }
  if (active) showPendingCapture(app);
}

/** Offers the waiting capture in the page, if the rules still let it. */
export function showPendingCapture(app: CaptureApp): void {
  const capture = app.pendingCapture;
  app.pendingCapture = null;
  if (!capture) return;
  if (!app.state.clipboardWatch || isBelowMinChars(capture.text ?? "", app.state.clipboardMinChars)) return;
  const c = classifyCapture(capture);
  if (!offerable(app, c)) return;
  showCapturePrompt({
    source: c.sourceLabel,
    preview: clipboardPreview(capture.text ?? ""),
    onOpen: () => openClipboardPayload(app, capture),
  });
}

/** Opens a capture as a new tab: code as it is, anything else converted to Markdown. */
export function openClipboardPayload(app: CaptureApp, capture: ClipboardCapture): void {
  app.pendingCapture = null;
  const c = classifyCapture(capture);
  if (c.excluded) {
    toast("clipboard.excluded", { source: c.sourceLabel });
    return;
  }
  const conversion =
    c.kind === "code"
      ? { text: capture.text ?? "", reason: null }
      : convertClipboardContent(capture.text ?? "", capture.html ?? "");
  if (isBlank(conversion.text)) {
    toast("clipboard.empty");
    return;
  }
  const name =
    c.kind === "markdown" || conversion.reason !== null ? c.suggestedName.replace(/\.(txt|md)$/, ".md") : c.suggestedName;
  app.createDocument({ name, text: conversion.text });
  const key =
    conversion.reason !== null
      ? "clipboard.cleaned"
      : c.kind === "markdown"
        ? "clipboard.openedMarkdown"
        : c.kind === "rich"
          ? "clipboard.openedRich"
          : "clipboard.openedPlain";
  toast(key, { source: c.sourceLabel });
}

/** File > New from clipboard. */
export async function readClipboardAndOpen(app: CaptureApp): Promise<void> {
  try {
    const capture = (await app.platform.readClipboard?.()) ?? null;
    if (!capture) {
      toast("clipboard.empty");
      return;
    }
    openClipboardPayload(app, capture);
  } catch (error) {
    toast("clipboard.failed", { reason: error instanceof Error ? error.message : String(error) });
  }
}

/** The clipboard's text for the wireframe tools; "" when there is none. */
export async function readClipboardText(app: Pick<CaptureApp, "platform">): Promise<string> {
  const capture = (await app.platform.readClipboard?.()) ?? null;
  return capture?.text ?? "";
}

/** The six lines of Help > Clipboard diagnostics. */
export function diagnosticsLines(capture: ClipboardCapture, c: CaptureClassification = classifyCapture(capture)): string[] {
  const source = c.sourceLabel + (capture.sourceProcess ? ` (${capture.sourceProcess})` : "");
  return [
    `${translate("clipboard.diagSource")}: ${source}`,
    `${translate("clipboard.diagWindow")}: ${capture.sourceTitle || "-"}`,
    `${translate("clipboard.diagFormats")}: ${capture.formats.length ? capture.formats.join(", ") : "-"}`,
    `${translate("clipboard.diagScore")}: ${c.score} [${c.signals.length ? c.signals.join(", ") : "-"}]`,
    `${translate("clipboard.diagKind")}: ${c.kind}`,
    `${translate("clipboard.diagLength")}: ${(capture.text ?? "").length}`,
  ];
}

/** Help > Clipboard diagnostics. */
export async function showClipboardDiagnostics(app: CaptureApp): Promise<void> {
  const capture = (await app.platform.readClipboard?.()) ?? null;
  if (!capture) {
    toast("clipboard.empty");
    return;
  }
  messageDialog({
    title: translate("clipboard.diagTitle"),
    message: diagnosticsLines(capture).join("\n"),
    closeLabel: translate("preview.close"),
  });
}
