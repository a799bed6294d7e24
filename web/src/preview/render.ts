import type { Document } from "../app/types";
import { looksLikeMarkdown } from "../documents/document-mode";
import { highlightCodeBlocks, renderMarkdown, renderOptions } from "../markdown";
import { translate } from "../shell/i18n/translate";
import { capturePreviewTop, collectLineRanges, collectPreviewAnchors, restorePreviewTop } from "./anchors";
import { activeDocument, caretOnLastLine, type PreviewHost } from "./host";
import { previewKeyOf, samePreviewKey } from "./key";
import { forgetPreviewBlocks, patchedLineMaps, patchPreviewHtml } from "./patch";
import { PREVIEW_RENDER_DELAY_MS } from "./timing";
import { currentWirePalette } from "../wireframe/page-palette";

/** The preview element's class for rendered Markdown (shared with the tutorial). */
export const MARKDOWN_BODY_CLASS = "markdown-body";

/**
 * Renders the preview {@link PREVIEW_RENDER_DELAY_MS} after the last call: while the
 * user types faster than that, nothing renders.
 */
export function schedulePreviewRender(host: PreviewHost): void {
  cancelPreviewRender(host);
  host.previewRenderTimer = setTimeout(() => {
    host.previewRenderTimer = null;
    renderPreview(host);
  }, PREVIEW_RENDER_DELAY_MS);
}

/** Renders at once, dropping a pending delayed render (the panes just started showing the preview). */
export function flushPreviewRender(host: PreviewHost): void {
  cancelPreviewRender(host);
  renderPreview(host);
}

function cancelPreviewRender(host: PreviewHost): void {
  if (host.previewRenderTimer !== null) clearTimeout(host.previewRenderTimer);
  host.previewRenderTimer = null;
}

/** Renders again although nothing in the key changed (diagram rendering switched). */
export function rerenderPreview(host: PreviewHost): void {
  host.previewKey = null;
  flushPreviewRender(host);
}

/**
 * Shows the active document in the preview, unless its view is "edit" or nothing that
 * the output depends on changed since the last render. The text that was at the top of
 * the preview stays at the top; with the caret on the last line the preview shows its end.
 */
export function renderPreview(host: PreviewHost): void {
  const preview = host.previewEl;
  const doc = activeDocument(host);
  if (!doc) {
    forgetPreviewBlocks(preview);
    preview.replaceChildren();
    host.previewAnchors = [];
    host.lineRanges = [];
    host.previewKey = null;
    return;
  }
  if (doc.viewMode === "edit") return;
  const key = previewKeyOf(doc, host.state);
  if (samePreviewKey(key, host.previewKey)) return;
  host.previewKey = key;

  const saved = capturePreviewTop(preview, host.previewAnchors);
  preview.classList.add(MARKDOWN_BODY_CLASS);
  if (doc.mode === "markdown" && doc.text.trim() === "") {
    renderPreviewEmpty(host);
  } else if (doc.mode === "markdown") {
    // The only markup that reaches the page: markdown-it with raw HTML off.
    // Code colouring starts on the new blocks only and is not awaited: kept blocks are coloured already.
    // Diagrams take the palette in force now; a later theme change alone does not redraw them.
    const html = renderMarkdown(doc.text, renderOptions(key.breaks, currentWirePalette()));
    patchPreviewHtml(preview, host.registry.transformHtml(html), (added) => {
      void highlightCodeBlocks(added).catch(() => {});
    });
  } else {
    renderPlainPreview(host, doc);
  }
  const maps = patchedLineMaps(preview);
  host.previewAnchors = maps?.anchors ?? collectPreviewAnchors(preview);
  host.lineRanges = maps?.lineRanges ?? collectLineRanges(preview);
  restorePreviewTop(preview, host.previewAnchors, saved);
  if (caretOnLastLine(host)) preview.scrollTop = preview.scrollHeight;
}

/** The placeholder of an empty Markdown document. */
export function renderPreviewEmpty(host: PreviewHost): void {
  forgetPreviewBlocks(host.previewEl);
  const box = document.createElement("div");
  box.className = "empty-state";
  const text = document.createElement("p");
  text.textContent = translate("empty.preview");
  box.append(text);
  host.previewEl.replaceChildren(box);
}

/**
 * A plain-text document as it is (no markup interpreted), under a hint with a switch to
 * Markdown when the text looks like Markdown.
 */
export function renderPlainPreview(host: PreviewHost, doc: Document): void {
  forgetPreviewBlocks(host.previewEl);
  const parts: HTMLElement[] = [];
  if (looksLikeMarkdown(doc.text)) {
    const hint = document.createElement("div");
    hint.className = "plain-markdown-hint";
    const text = document.createElement("span");
    text.textContent = translate("preview.looksLikeMarkdown");
    const button = document.createElement("button");
    button.type = "button";
    button.className = "btn";
    button.textContent = translate("preview.switchToMarkdown");
    button.addEventListener("click", () => void host.toggleMode?.());
    hint.append(text, button);
    parts.push(hint);
  }
  const body = document.createElement("div");
  body.className = "plain-text";
  body.textContent = doc.text;
  parts.push(body);
  host.previewEl.replaceChildren(...parts);
}
