/**
 * Runs `fn` once the next frame has been drawn: for work the start leaves until the first
 * picture of the window is on screen (modules loaded ahead of their first use). Without
 * frames (a hidden page, tests) it runs after the current task.
 */
export function afterNextFrame(fn: () => void): void {
  const later = () => setTimeout(fn, 0);
  if (typeof requestAnimationFrame === "function" && typeof document !== "undefined" && document.visibilityState !== "hidden") {
    requestAnimationFrame(later);
  } else {
    later();
  }
}
