import "katex/dist/katex.min.css";
import "./preview.css";

export {
  collectPreviewAnchors,
  collectLineRanges,
  previewOffsetForLine,
  capturePreviewTop,
  restorePreviewTop,
  type PreviewAnchor,
  type LineRange,
  type MeasuredBox,
  type PreviewTop,
} from "./anchors";
export { previewKeyOf, samePreviewKey, type PreviewKey } from "./key";
export {
  schedulePreviewRender,
  flushPreviewRender,
  rerenderPreview,
  renderPreview,
  renderPreviewEmpty,
  renderPlainPreview,
  previewSettled,
  previewRenderOptions,
  startPreviewRenderer,
  MARKDOWN_BODY_CLASS,
} from "./render";
export { togglePreviewBreaks } from "./breaks";
export { loadInlineRenderer } from "./render-client";
export { renderOutline, scheduleOutlineRender, renderOutlineNow, toggleOutline, goToOutlineLine, loadOutlineReader } from "./outline";
export {
  queuePreviewSync,
  syncPreview,
  scheduleScrollSettle,
  alignPreviewToCursor,
  alignPreviewToTopLine,
  alignPreviewToLine,
  cancelPendingSync,
  bindPreviewScroll,
  bindVisualViewport,
} from "./sync";
export { activeDocument, type PreviewHost, type PreviewEditor, type EditorPoint, type SyncMode } from "./host";
export {
  PREVIEW_RENDER_DELAY_MS,
  OUTLINE_RENDER_DELAY_MS,
  SCROLL_SETTLE_DELAY_MS,
  VIEWPORT_SETTLE_DELAY_MS,
  ALIGN_THRESHOLD_PX,
  HEADING_TOP_MARGIN_PX,
} from "./timing";
