import type katexModule from "katex"
import {escapeAttribute} from "./escape"
import {LruCache} from "./lru"
import {onDemand} from "../util/on-demand"
import {DEFAULT_MATH_LIMITS, type MathLimits} from "./options"

/** Turns TeX source into HTML, as a display formula when `displayMode` is set, within `limits`. */
export type MathRenderer = (tex: string, displayMode: boolean, limits?: MathLimits) => string

// Documents repeat formulas across renders (every keystroke re-renders the
// preview), and KaTeX is the most expensive step of a render.
const MATH_CACHE_ENTRIES = 4000
const MATH_CACHE_CHARS = 16_000_000
const mathCache = new LruCache<string>(MATH_CACHE_ENTRIES, MATH_CACHE_CHARS, (key, html) => key.length + html.length)

const katexLoader = onDemand(() => import("katex").then((module): typeof katexModule => module.default))

/**
 * Loads KaTeX, once; later calls share the first load. Until it has arrived formulas
 * render as their source in a placeholder. A failed load is tried again at the next call.
 */
export function loadMathRenderer(): Promise<void> {
  return katexLoader.load().then(() => {})
}

/** Whether formulas render with KaTeX already, rather than as placeholders. */
export function mathRendererLoaded(): boolean {
  return katexLoader.value !== null
}

/** The class of the element that stands for a formula until KaTeX has arrived. */
export const MATH_PLACEHOLDER_CLASS = "math-placeholder"

/** A formula's source, escaped, in the element that stands for it until KaTeX has arrived. */
export function mathPlaceholder(tex: string, displayMode: boolean): string {
  const display = displayMode ? ` ${MATH_PLACEHOLDER_CLASS}-display` : ""
  return `<span class="${MATH_PLACEHOLDER_CLASS}${display}">${escapeAttribute(tex)}</span>`
}

/**
 * Render a formula with KaTeX (HTML output, no trusted commands) within
 * `limits`. Errors never throw: a bad formula, or one whose output would pass
 * the limits, shows as a `katex-error` span holding its source. Results are
 * cached per (limits, mode, source). Before KaTeX has arrived
 * ({@link loadMathRenderer}) the formula is its source in a placeholder.
 */
export const renderMath: MathRenderer = (tex, displayMode, limits = DEFAULT_MATH_LIMITS) => {
  const katex = katexLoader.value
  if (katex === null) return mathPlaceholder(tex, displayMode)
  const key = `${limits.maxSize},${limits.maxExpand},${limits.outputPerChar},${limits.outputFloor}${displayMode ? "D" : "I"}${tex}`
  let html = mathCache.get(key)
  if (html === undefined) {
    html = renderUncached(katex, tex, displayMode, limits)
    mathCache.set(key, html)
  }
  return html
}

function renderUncached(katex: typeof katexModule, tex: string, displayMode: boolean, limits: MathLimits): string {
  let html: string
  try {
    html = katex.renderToString(tex, {
      displayMode,
      output: "html",
      throwOnError: false,
      // Document text must never gain \href, \htmlClass and the like.
      trust: false,
      // The default "warn" logs to the console for every CJK character in math.
      strict: "ignore",
      maxSize: limits.maxSize,
      maxExpand: limits.maxExpand,
    })
  } catch (e) {
    // throwOnError covers parse errors only; anything else lands here.
    return errorSpan(tex, e instanceof Error ? e.message : String(e))
  }
  // KaTeX's size and expansion limits bound each piece; the output bounds their product.
  if (html.length > limits.outputFloor + limits.outputPerChar * tex.length) return errorSpan(tex, null)
  return html
}

function errorSpan(tex: string, message: string | null): string {
  const title = message === null ? "" : ` title="${escapeAttribute(message)}"`
  return `<span class="katex-error"${title} style="color:#cc0000">${escapeAttribute(tex)}</span>`
}
