import type { Document } from "../app/types";
import { looksLikeMarkdown } from "../documents/document-mode";
import type { BlockSplice } from "../markdown/incremental";
import { renderOptions, type RenderOptions } from "../markdown/options";
import { translate } from "../shell/i18n/translate";
import { capturePreviewTop, collectLineRanges, collectPreviewAnchors, restorePreviewTop } from "./anchors";
import { activeDocument, caretOnLastLine, type PreviewHost } from "./host";
import { previewKeyOf, samePreviewKey, type PreviewKey } from "./key";
import { PagePreviewRenderer, WorkerPreviewRenderer, type PreviewRenderer } from "./render-client";
import { applyBlockSplice, forgetPreviewBlocks, holdsBlocks, splicedLineMaps } from "./splice";
import { scrollToSettled } from "./sync";
import { PREVIEW_RENDER_DELAY_MS } from "./timing";

/** Where the build put the preview's render worker, relative to the page; absent in tests. */
declare const QB_RENDER_WORKER: string | undefined;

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

const renderers = new WeakMap<PreviewHost, PreviewRenderer>();

/**
 * The preview's renderer: a worker of the page's own origin where the page has one, else
 * the page's own thread (the same pipeline module either way).
 */
function previewRenderer(host: PreviewHost): PreviewRenderer {
  let renderer = renderers.get(host);
  if (!renderer) {
    const onRendered = (splice: BlockSplice, whole: boolean) => showRendered(host, splice, whole);
    const url = typeof QB_RENDER_WORKER === "string" && typeof Worker === "function" && typeof document !== "undefined"
      ? new URL(QB_RENDER_WORKER, document.baseURI).href
      : null;
    renderer = url ? new WorkerPreviewRenderer(url, onRendered) : new PagePreviewRenderer(onRendered);
    renderers.set(host, renderer);
  }
  return renderer;
}

/** Starts the preview's renderer ahead of its first render (right after the first frame). */
export function startPreviewRenderer(host: PreviewHost): void {
  previewRenderer(host);
}

/** Resolves once the last render asked for is in the preview. */
export function previewSettled(host: PreviewHost): Promise<void> {
  return renderers.get(host)?.settled() ?? Promise.resolve();
}

/**
 * What the preview's renders depend on besides the text, all of it taken from the page
 * here and handed over with the text: the breaks setting, the formula limits, the diagram
 * switch and the palette of the theme in force (part of the key, so that a theme change
 * renders again). Code comes out coloured.
 */
export function previewRenderOptions(host: PreviewHost, key: PreviewKey): RenderOptions {
  return { ...renderOptions(key.breaks, key.palette), diagrams: host.state.wireframe !== false, colourCode: true };
}

/**
 * Shows the active document in the preview, unless its view is "edit" or nothing that
 * the output depends on changed since the last render. Markdown is rendered off the
 * page's thread and put in block by block when it arrives (`showRendered`).
 */
export function renderPreview(host: PreviewHost): void {
  const preview = host.previewEl;
  const doc = activeDocument(host);
  if (!doc) {
    showOther(host);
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

  preview.classList.add(MARKDOWN_BODY_CLASS);
  if (doc.mode === "markdown" && doc.text.trim() !== "") {
    const renderer = previewRenderer(host);
    // Something else in the preview (set by other code): the next answer replaces all of it.
    if (!holdsBlocks(preview)) renderer.reset();
    renderer.render(doc.text, previewRenderOptions(host, key));
    return;
  }
  const saved = capturePreviewTop(preview, host.previewAnchors);
  if (doc.mode === "markdown") renderPreviewEmpty(host);
  else renderPlainPreview(host, doc);
  refreshAnchors(host, saved);
}

/**
 * Puts a render's changed blocks into the preview. The only markup that reaches the page:
 * markdown-it with raw HTML off, through the plugins' HTML transforms. The text that was at
 * the top of the preview stays at the top; with the caret on the last line the preview shows
 * its end. A splice that does not fit what the preview holds asks for every block again.
 */
function showRendered(host: PreviewHost, splice: BlockSplice, whole: boolean): void {
  const preview = host.previewEl;
  const saved = capturePreviewTop(preview, host.previewAnchors);
  if (!applyBlockSplice(preview, splice, whole, (html) => host.registry.transformHtml(html))) {
    rerenderPreview(host);
    return;
  }
  refreshAnchors(host, saved);
}

function refreshAnchors(host: PreviewHost, saved: ReturnType<typeof capturePreviewTop>): void {
  const preview = host.previewEl;
  const maps = splicedLineMaps(preview);
  host.previewAnchors = maps?.anchors ?? collectPreviewAnchors(preview);
  host.lineRanges = maps?.lineRanges ?? collectLineRanges(preview);
  restorePreviewTop(preview, host.previewAnchors, saved);
  if (caretOnLastLine(host)) scrollToSettled(host, () => preview.scrollHeight);
}

/** The preview is about to show something other than rendered blocks: the renderer starts over next time. */
function showOther(host: PreviewHost): void {
  forgetPreviewBlocks(host.previewEl);
  renderers.get(host)?.reset();
}

/** The placeholder of an empty Markdown document. */
export function renderPreviewEmpty(host: PreviewHost): void {
  showOther(host);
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
  showOther(host);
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
