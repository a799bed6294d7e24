import { previewOffsetForLine } from "./anchors";
import {
  activeDocument,
  caretOnLastLine,
  editorLineCount,
  editorPoint,
  editorScrollTop,
  previewShown,
  type PreviewHost,
  type SyncMode,
} from "./host";
import { ALIGN_THRESHOLD_PX, HEADING_TOP_MARGIN_PX, SCROLL_SETTLE_DELAY_MS, VIEWPORT_SETTLE_DELAY_MS } from "./timing";

// Scroll synchronisation. The pane the user last touched leads: the editor moves the
// preview (by pixel deltas while it scrolls, aligned exactly once it pauses), and the
// preview moves the editor to the same relative position. Each direction runs at most
// once per animation frame.

/** Asks for one synchronisation in the next frame; a later request replaces an earlier one. */
export function queuePreviewSync(host: PreviewHost, line: number, mode: SyncMode): void {
  host.pendingSync = { line, mode };
  if (host.previewSyncFrame !== null) return;
  host.previewSyncFrame = requestAnimationFrame(() => {
    host.previewSyncFrame = null;
    const pending = host.pendingSync;
    host.pendingSync = null;
    if (pending) syncPreview(host, pending.line, pending.mode);
  });
}

/**
 * "nearest": the caret's line stands at the same height in both panes. "top": the
 * preview moves by as many pixels as the editor did, and is aligned exactly to the
 * editor's first visible line once scrolling pauses.
 */
export function syncPreview(host: PreviewHost, _line: number, mode: SyncMode): void {
  if (!previewShown(host)) return;
  if (mode === "nearest") {
    alignPreviewToCursor(host);
    return;
  }
  const top = editorScrollTop(host.editor);
  host.previewEl.scrollTop += top - host.lastEditorScrollTop;
  host.lastEditorScrollTop = top;
  scheduleScrollSettle(host);
}

/** Aligns the preview to the editor's top line {@link SCROLL_SETTLE_DELAY_MS} after the last call. */
export function scheduleScrollSettle(host: PreviewHost): void {
  if (host.scrollSettleTimer !== null) clearTimeout(host.scrollSettleTimer);
  host.scrollSettleTimer = setTimeout(() => {
    host.scrollSettleTimer = null;
    alignPreviewToTopLine(host);
  }, SCROLL_SETTLE_DELAY_MS);
}

/** Puts the caret's line at the caret's height in the preview. */
export function alignPreviewToCursor(host: PreviewHost): void {
  alignTo(host, "cursorOffset");
}

/** Puts the editor's first visible line at the same height in the preview. */
export function alignPreviewToTopLine(host: PreviewHost): void {
  alignTo(host, "firstVisible");
}

function alignTo(host: PreviewHost, which: "cursorOffset" | "firstVisible"): void {
  if (!previewShown(host)) return;
  const point = editorPoint(host.editor, which);
  if (!point) return;
  const preview = host.previewEl;
  scrollToSettled(host, () => {
    const offset = previewOffsetForLine(preview, host.previewAnchors, point.line, editorLineCount(host), host.lineRanges);
    return offset === null ? null : Math.max(0, offset - point.y);
  });
  // The panes now agree for the editor's present offset: a following pixel-delta step must
  // count from here, or a caret move that also scrolled the editor would move the preview twice.
  host.lastEditorScrollTop = editorScrollTop(host.editor);
}

/** How many frames after a scroll to a block the block is measured again. */
const SCROLL_CORRECTION_FRAMES = 4;
const corrections = new WeakMap<HTMLElement, number>();

/**
 * Scrolls the preview to `target()` when it lies more than the alignment threshold away. Blocks
 * off screen are not laid out and count with an estimated height until they have been; the
 * browser lays out the blocks around the new position a frame or two later, so the target is
 * measured again in each of the next {@link SCROLL_CORRECTION_FRAMES} frames and the preview
 * follows it. A later scroll replaces the corrections of an earlier one.
 */
export function scrollToSettled(host: PreviewHost, target: () => number | null): void {
  const preview = host.previewEl;
  const pending = corrections.get(preview);
  if (pending !== undefined) cancelAnimationFrame(pending);
  corrections.delete(preview);
  const first = target();
  if (first === null) return;
  if (Math.abs(first - preview.scrollTop) > ALIGN_THRESHOLD_PX) preview.scrollTop = first;
  if (typeof requestAnimationFrame !== "function") return;
  let left = SCROLL_CORRECTION_FRAMES;
  // Compared with what was asked for: the browser keeps the offset within the scroll range.
  let asked = first;
  const correct = (): void => {
    corrections.delete(preview);
    if (!previewShown(host)) return;
    const next = target();
    if (next === null) return;
    if (Math.abs(next - asked) > ALIGN_THRESHOLD_PX) {
      preview.scrollTop = asked = next;
      host.lastEditorScrollTop = editorScrollTop(host.editor);
    }
    if (--left > 0) corrections.set(preview, requestAnimationFrame(correct));
  };
  corrections.set(preview, requestAnimationFrame(correct));
}

/**
 * Drops every synchronisation step still waiting in either direction, for a move that
 * places both panes itself: a pending step would count from the panes' old positions.
 */
export function cancelPendingSync(host: PreviewHost): void {
  host.pendingSync = null;
  if (host.previewSyncFrame !== null) cancelAnimationFrame(host.previewSyncFrame);
  host.previewSyncFrame = null;
  if (host.previewToEditorFrame !== null) cancelAnimationFrame(host.previewToEditorFrame);
  host.previewToEditorFrame = null;
  if (host.scrollSettleTimer !== null) clearTimeout(host.scrollSettleTimer);
  host.scrollSettleTimer = null;
}

/**
 * Brings 1-based source `line` into the preview: beside the editor it stands at the
 * height where the editor shows the caret on it; with the editor hidden (or the caret
 * out of its view) it comes {@link HEADING_TOP_MARGIN_PX} below the preview's top.
 */
export function alignPreviewToLine(host: PreviewHost, line: number): void {
  if (!previewShown(host)) return;
  const preview = host.previewEl;
  const offset = previewOffsetForLine(preview, host.previewAnchors, line, editorLineCount(host), host.lineRanges);
  if (offset === null) return;
  const caret = activeDocument(host)?.viewMode === "split" ? editorPoint(host.editor, "cursorOffset") : null;
  const y = caret && caret.line === line ? caret.y : HEADING_TOP_MARGIN_PX;
  preview.scrollTop = Math.max(0, offset - y);
  // Measured again once the blocks around the heading are laid out.
  scrollToSettled(host, () => {
    const again = previewOffsetForLine(preview, host.previewAnchors, line, editorLineCount(host), host.lineRanges);
    return again === null ? null : Math.max(0, again - y);
  });
  host.lastEditorScrollTop = editorScrollTop(host.editor);
}

/**
 * Notes which pane the user touches, and lets preview scrolling move the editor to the
 * same relative position. Installed once at start.
 */
export function bindPreviewScroll(host: PreviewHost, editorEl: HTMLElement | null = document.getElementById("editor")): void {
  const passive = { passive: true } as const;
  const preview = host.previewEl;
  for (const type of ["wheel", "pointerdown", "touchstart", "keydown"]) {
    editorEl?.addEventListener(type, () => (host.scrollSource = "editor"), passive);
  }
  for (const type of ["wheel", "pointerdown", "touchstart"]) {
    preview.addEventListener(type, () => (host.scrollSource = "preview"), passive);
  }
  preview.addEventListener(
    "scroll",
    () => {
      if (host.scrollSource !== "preview" || host.previewToEditorFrame !== null) return;
      host.previewToEditorFrame = requestAnimationFrame(() => {
        host.previewToEditorFrame = null;
        if (!previewShown(host)) return;
        const room = preview.scrollHeight - preview.clientHeight;
        host.editor?.scrollToRatio?.(room > 0 ? preview.scrollTop / room : 0);
        host.lastEditorScrollTop = editorScrollTop(host.editor);
      });
    },
    passive,
  );
}

/**
 * Keeps the caret in view when the visual viewport changes size (an on-screen keyboard
 * opening or closing), once it has settled. Does nothing without a visual viewport.
 */
export function bindVisualViewport(host: PreviewHost, viewport: VisualViewport | null = window.visualViewport): void {
  if (!viewport) return;
  let timer: ReturnType<typeof setTimeout> | null = null;
  viewport.addEventListener("resize", () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      host.editor?.ensureCursorVisible?.();
      const cursor = host.state.cursor;
      if (caretOnLastLine(host, cursor)) syncPreview(host, cursor.line, "nearest");
    }, VIEWPORT_SETTLE_DELAY_MS);
  });
}

