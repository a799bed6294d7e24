/**
 * The palette diagrams take on this page: "dark" while the root element's theme
 * attribute is "dark", else "light". Read by the page and handed to the renderers as a
 * value; nothing that draws reads the page itself. (Kept apart from the renderer so that
 * asking costs no import of it.)
 */
export function currentWirePalette(
  root: HTMLElement | null = typeof document === "undefined" ? null : document.documentElement,
): "light" | "dark" {
  return root?.dataset.theme === "dark" ? "dark" : "light";
}
