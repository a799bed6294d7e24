import type { OutlineItem } from "../markdown/outline";
import { closeIcon } from "../shell/dialog-parts";
import { onDemand } from "../util/on-demand";
import { translate } from "../shell/i18n/translate";
import { activeDocument, editorLineCount, type PreviewHost } from "./host";
import { flushPreviewRender } from "./render";
import { alignPreviewToLine, cancelPendingSync } from "./sync";
import { OUTLINE_RENDER_DELAY_MS } from "./timing";

/** Left padding of the outline's shallowest level and the step per level deeper, in px. */
const OUTLINE_INDENT_PX = 8;
const OUTLINE_LEVEL_STEP_PX = 12;

type OutlineReader = typeof import("../markdown/outline");
const reader = onDemand((): Promise<OutlineReader> => import("../markdown/outline"));

/**
 * Loads what finds a document's headings (the Markdown parser, no part of the start), once;
 * a failed load is tried again at the next call.
 */
export function loadOutlineReader(): Promise<OutlineReader> {
  return reader.load();
}

/** The headings of `text`, or null while the reader is still loading (the outline is drawn once it is in). */
function headings(text: string, redraw: () => void): readonly OutlineItem[] | null {
  if (reader.value) return reader.value.extractOutline(text);
  void loadOutlineReader().then(redraw, () => {});
  return null;
}

/**
 * Builds the outline column into `element`: a head with the title and a close button,
 * and one button per heading of the active document. Heading texts are set as text.
 */
export function renderOutline(element: HTMLElement, host: PreviewHost): void {
  const doc = activeDocument(host);
  const found = doc ? headings(doc.text, () => host.state.outline && renderOutline(element, host)) : [];
  if (found === null) return;
  const items = found;

  const head = document.createElement("div");
  head.className = "outline-head";
  const title = document.createElement("span");
  title.className = "grow";
  title.textContent = translate("outline.title");
  const close = document.createElement("button");
  close.type = "button";
  close.className = "outline-close";
  close.title = translate("action.toggleOutline");
  close.setAttribute("aria-label", close.title);
  close.append(closeIcon());
  close.addEventListener("click", () => toggleOutline(host));
  head.append(title, close);

  const body = document.createElement("div");
  body.className = "outline-body";
  if (items.length === 0) {
    const empty = document.createElement("div");
    empty.className = "outline-empty";
    empty.textContent = translate("outline.empty");
    body.append(empty);
  } else {
    const top = Math.min(...items.map((item) => item.level));
    for (const item of items) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "outline-item";
      button.style.paddingLeft = `${OUTLINE_INDENT_PX + (item.level - top) * OUTLINE_LEVEL_STEP_PX}px`;
      button.textContent = item.text || translate("outline.untitled");
      button.title = `${"#".repeat(item.level)} · ${translate("outline.lineHint", { n: item.line + 1 })}`;
      button.addEventListener("click", () => goToOutlineLine(host, item.line + 1));
      body.append(button);
    }
  }
  element.replaceChildren(head, body);
}

/**
 * Renders the outline {@link OUTLINE_RENDER_DELAY_MS} after the last call, if it is
 * still shown then; with the outline off it is emptied at once.
 */
export function scheduleOutlineRender(host: PreviewHost): void {
  cancelOutlineRender(host);
  if (!host.state.outline) {
    host.outlineEl.replaceChildren();
    return;
  }
  host.outlineTimer = setTimeout(() => {
    host.outlineTimer = null;
    if (host.state.outline) renderOutline(host.outlineEl, host);
  }, OUTLINE_RENDER_DELAY_MS);
}

/** The outline now (on activation of a tab and on toggling). */
export function renderOutlineNow(host: PreviewHost): void {
  cancelOutlineRender(host);
  if (!host.state.outline) host.outlineEl.replaceChildren();
  else renderOutline(host.outlineEl, host);
}

function cancelOutlineRender(host: PreviewHost): void {
  if (host.outlineTimer !== null) clearTimeout(host.outlineTimer);
  host.outlineTimer = null;
}

/** Shows or hides the outline column and remembers the choice. */
export function toggleOutline(host: PreviewHost): void {
  const on = !host.state.outline;
  host.state.outline = on;
  void host.platform.setPref?.("outlineOn", on ? "1" : "0")?.catch(() => {});
  // The panes' own redraw shows or hides the column too; this keeps it right without one.
  host.outlineEl.hidden = !on;
  host.renderText?.();
  renderOutlineNow(host);
  host.renderMenubar?.();
}

/**
 * Goes to the heading on 1-based `line`: the caret to the start of that line, the line
 * near the top of the editor, and the preview's block of it beside the editor's (or near
 * the preview's top when the editor is hidden). Both panes are placed from the line
 * itself, never from how far either had scrolled before.
 */
export function goToOutlineLine(host: PreviewHost, line: number): void {
  const doc = activeDocument(host);
  if (!doc) return;
  const n = Math.min(Math.max(1, Math.round(line)), Math.max(1, editorLineCount(host)));
  // The outline leads this move: the scrolls it causes must not echo from one pane into the other.
  host.scrollSource = null;
  // The preview must show the text that the outline was built from.
  if (host.previewRenderTimer !== null) flushPreviewRender(host);
  const editor = host.editor;
  if (editor?.showLineAtTop) {
    editor.showLineAtTop(n);
  } else if (editor) {
    const from = editor.lineInfo?.(n).from ?? lineStart(doc.text, n);
    editor.selectRange?.(from, from);
  }
  editor?.focus?.();
  // Steps still queued from the panes' old positions are void, the caret move's own among them.
  cancelPendingSync(host);
  // The editor applies its scroll in the animation frame it has already asked for; this
  // one comes after it, when the caret's height is final.
  requestAnimationFrame(() => alignPreviewToLine(host, n));
}

/** Offset of the start of 1-based line `n` in `text`. */
function lineStart(text: string, n: number): number {
  let at = 0;
  for (let i = 1; i < n; i++) {
    const next = text.indexOf("\n", at);
    if (next < 0) return text.length;
    at = next + 1;
  }
  return at;
}
