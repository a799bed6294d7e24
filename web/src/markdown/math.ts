import katex from "katex"
import {escapeAttribute} from "./escape"
import {LruCache} from "./lru"

/** Turns TeX source into HTML, as a display formula when `displayMode` is set. */
export type MathRenderer = (tex: string, displayMode: boolean) => string

// Documents repeat formulas across renders (every keystroke re-renders the
// preview), and KaTeX is the most expensive step of a render.
const MATH_CACHE_ENTRIES = 4000
const MATH_CACHE_CHARS = 16_000_000
const mathCache = new LruCache<string>(MATH_CACHE_ENTRIES, MATH_CACHE_CHARS, (key, html) => key.length + html.length)

/**
 * Render a formula with KaTeX (HTML output, no trusted commands). Errors never
 * throw: a bad formula shows as a `katex-error` span holding its source.
 * Results are cached per (mode, source).
 */
export const renderMath: MathRenderer = (tex, displayMode) => {
  const key = (displayMode ? "D" : "I") + tex
  let html = mathCache.get(key)
  if (html === undefined) {
    html = renderUncached(tex, displayMode)
    mathCache.set(key, html)
  }
  return html
}

function renderUncached(tex: string, displayMode: boolean): string {
  try {
    return katex.renderToString(tex, {
      displayMode,
      output: "html",
      throwOnError: false,
      // Document text must never gain \href, \htmlClass and the like.
      trust: false,
      // The default "warn" logs to the console for every CJK character in math.
      strict: "ignore",
    })
  } catch (e) {
    // throwOnError covers parse errors only; anything else lands here.
    const message = e instanceof Error ? e.message : String(e)
    return `<span class="katex-error" title="${escapeAttribute(message)}" style="color:#cc0000">${escapeAttribute(tex)}</span>`
  }
}
