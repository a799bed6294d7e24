/** Touch screens: a coarse pointer without hover. */
export const COARSE_QUERY = "(hover: none) and (pointer: coarse)";
/** Windows up to this width get the touch layout's menus (no shortcut labels, short top labels). */
export const TOUCH_MAX_WIDTH_PX = 720;

/** Whether menus use the touch layout: a touch screen, or a window at most 720 px wide. */
export function isTouchLayout(win: Window = window): boolean {
  const coarse = typeof win.matchMedia === "function" && win.matchMedia(COARSE_QUERY).matches;
  return coarse || win.innerWidth <= TOUCH_MAX_WIDTH_PX;
}

/** Whether a touch screen is in use. */
export function isCoarsePointer(win: Window = window): boolean {
  return typeof win.matchMedia === "function" && win.matchMedia(COARSE_QUERY).matches;
}

/**
 * The sideways shift of a drop-down whose box runs from `left` to `right` in a window
 * `width` wide: 0 while it lies inside the window, else the shift that brings it
 * `margin` px inside, the left edge winning when the box is wider than the window.
 */
export function edgeShift(left: number, right: number, width: number, margin = 8): number {
  if (left >= 0 && right <= width) return 0;
  return Math.max(margin - left, Math.min(0, width - margin - right));
}

/** The start of a box `size` long placed at `at` and kept `margin` px inside `limit`. */
export function clampInside(at: number, size: number, limit: number, margin = 8): number {
  return Math.max(margin, Math.min(at, limit - size - margin));
}
