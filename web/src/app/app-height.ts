/**
 * Keeps the style variable "--app-height" of the document element equal to the
 * visible height (the visual viewport's, else the window's inner height), in whole
 * pixels, so the shell's grid shrinks with an on-screen keyboard. A height of 0
 * (a window being set up) is not written. Returns the function that stops it.
 */
export function keepAppHeight(win: Window = window): () => void {
  const update = (): void => {
    const height = win.visualViewport ? win.visualViewport.height : win.innerHeight;
    if (height > 0) win.document.documentElement.style.setProperty("--app-height", `${Math.round(height)}px`);
  };
  update();
  const viewport = win.visualViewport;
  win.addEventListener("resize", update);
  win.addEventListener("orientationchange", update);
  viewport?.addEventListener("resize", update);
  viewport?.addEventListener("scroll", update);
  return () => {
    win.removeEventListener("resize", update);
    win.removeEventListener("orientationchange", update);
    viewport?.removeEventListener("resize", update);
    viewport?.removeEventListener("scroll", update);
  };
}
