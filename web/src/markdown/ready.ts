import {loadMathRenderer} from "./math"

// Renderers that load after the start: what a render on the page's own thread must wait for
// when it is for keeps (printing, copying as text) rather than for the preview, which shows
// placeholders and renders again once they have arrived.
const loads: Promise<unknown>[] = []

/** A renderer of the pipeline (a fence renderer, say) that is still loading: `renderersReady` waits for it. */
export function rendererLoading(load: Promise<unknown>): void {
  loads.push(load.catch(() => {}))
}

/**
 * Resolves once the math renderer and the fence renderers are loaded on the page's own
 * thread, so that a render shows formulas and diagrams rather than their placeholders. A
 * renderer that fails to load leaves its placeholder; the promise still resolves.
 */
export function renderersReady(): Promise<void> {
  return Promise.all([loadMathRenderer().catch(() => {}), ...loads]).then(() => {})
}
