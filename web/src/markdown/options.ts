import type {PicturePalette} from "./fences"

/**
 * KaTeX's bounds for one formula. A document is outside input: without them one short
 * formula could draw itself millions of pixels tall or keep the renderer busy for seconds.
 */
export interface MathLimits {
  /** Every size written in a formula (`\rule`, `\\[…]`, `\kern`, `\raisebox`) is capped to this many em. */
  readonly maxSize: number
  /** Macro expansions allowed in one formula; more render as an error. */
  readonly maxExpand: number
  /**
   * Characters of rendered HTML allowed per character of the formula, on top of
   * {@link MathLimits.outputFloor}. A macro can repeat its body once per expansion, so
   * the two KaTeX limits alone still let a few hundred characters expand into tens of
   * thousands of rows; real formulas stay below 200 characters of HTML per character.
   */
  readonly outputPerChar: number
  /** Characters of rendered HTML that any formula may use. */
  readonly outputFloor: number
}

/**
 * What a render depends on besides the text. It travels with every text, so the
 * pipeline reads nothing from the page and runs the same wherever it runs.
 */
export interface RenderOptions {
  /** A single line break inside a paragraph becomes `<br>` (true) or a space. */
  readonly breaks: boolean
  readonly math: MathLimits
  /**
   * The palette of pictures that fence renderers draw (diagrams): the page's theme for
   * the preview, "light" for print whatever the theme. Defaults to "light".
   */
  readonly palette?: PicturePalette
  /** Whether diagrams are drawn (the page's switch for them); off, their fences show as code. Defaults to true. */
  readonly diagrams?: boolean
  /**
   * Whether code blocks come out coloured, as `highlightCodeBlocks` would colour them on the
   * page, where their language is loaded. Defaults to false: the page colours them in place.
   */
  readonly colourCode?: boolean
}

/** The bounds of every formula rendered here. */
export const DEFAULT_MATH_LIMITS: MathLimits = Object.freeze({
  maxSize: 10,
  // KaTeX's own default, stated so every place that renders uses the same bound.
  maxExpand: 1000,
  outputPerChar: 250,
  outputFloor: 65_536,
})

/** Breaks on, the default bounds. */
export const DEFAULT_RENDER_OPTIONS: RenderOptions = Object.freeze({breaks: true, math: DEFAULT_MATH_LIMITS})

/** The options for a render with the breaks setting `breaks`, the default bounds and the picture palette `palette`. */
export function renderOptions(breaks: boolean, palette: PicturePalette = "light"): RenderOptions {
  if (palette === "dark") return Object.freeze({breaks, math: DEFAULT_MATH_LIMITS, palette})
  return breaks ? DEFAULT_RENDER_OPTIONS : Object.freeze({breaks: false, math: DEFAULT_MATH_LIMITS})
}
