import { EditorView } from "@codemirror/view";

/** The least distance kept between the caret and the edges of the visible part of the window, in pixels. */
export const KEYBOARD_MARGIN_PX = 8;

/**
 * How far to scroll (positive: forward) to bring the span `start`..`end` inside
 * the band `low`..`high`. A span that sticks out past the band's end is moved by
 * its end, so a caret taller than the band stays above the keyboard.
 */
export function scrollIntoBand(start: number, end: number, low: number, high: number): number {
  if (end > high) return end - high;
  if (start < low) return start - low;
  return 0;
}

/**
 * Scrolls positions into the part of the window that an on-screen keyboard
 * leaves visible; CodeMirror's own scrolling only knows the layout viewport,
 * which the keyboard covers without shrinking. Without a keyboard (the visual
 * viewport as tall as the window, give or take a pixel) CodeMirror scrolls.
 */
export const visualViewportScroll = EditorView.scrollHandler.of((view, range, options) => {
  const win = view.dom.ownerDocument.defaultView;
  const vv = win?.visualViewport;
  if (!win || !vv || win.innerHeight - vv.height <= 1) return false;
  const rect = view.coordsAtPos(range.head, range.assoc < 0 ? -1 : 1);
  if (!rect) return false;
  const margin = Math.max(KEYBOARD_MARGIN_PX, options.yMargin);
  const scroller = view.scrollDOM;
  const dy = scrollIntoBand(rect.top, rect.bottom, vv.offsetTop + margin, vv.offsetTop + vv.height - margin);
  const dx = scrollIntoBand(rect.left, rect.right, vv.offsetLeft + margin, vv.offsetLeft + vv.width - margin);
  if (dy) scroller.scrollTop += dy;
  if (dx) scroller.scrollLeft += dx;
  return true;
});
