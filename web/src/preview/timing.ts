/** Pause after the last text change before the preview renders: 130 ms. */
export const PREVIEW_RENDER_DELAY_MS = 130;
/** Pause after the last text change before the outline renders: 250 ms. */
export const OUTLINE_RENDER_DELAY_MS = 250;
/** Pause after the editor stops scrolling before the preview aligns exactly: 140 ms. */
export const SCROLL_SETTLE_DELAY_MS = 140;
/** Pause after the visual viewport stops resizing (an on-screen keyboard): 120 ms. */
export const VIEWPORT_SETTLE_DELAY_MS = 120;
/** The preview moves only when its target differs by more than this: 2 px. */
export const ALIGN_THRESHOLD_PX = 2;
/** How far below the preview's top edge an outline jump puts its heading when the editor is hidden: 12 px. */
export const HEADING_TOP_MARGIN_PX = 12;
