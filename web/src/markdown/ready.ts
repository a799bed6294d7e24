/**
 * Resolves once the math renderer and the fence renderers are loaded on the page's own
 * thread, so that a render shows formulas and diagrams rather than their placeholders.
 * Everything is loaded with the page today, so it resolves at once.
 */
export function renderersReady(): Promise<void> {
  return Promise.resolve();
}
