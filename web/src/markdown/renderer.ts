import markdownIt from "markdown-it"
import type {MarkdownIt, StateBlock, Token} from "markdown-it"
import {asciiArtBlock, FIRST_LINE_INDENT} from "./ascii-art"
import {renderFence, renderIndentedCode, type MarkdownEnv, type MissingRenderers} from "./fences"
import {lineAttributes} from "./line-attributes"
import {renderMath, type MathRenderer} from "./math"
import {mathPlugin, type MathEnv} from "./math-rules"
import {DEFAULT_RENDER_OPTIONS, type RenderOptions} from "./options"

/**
 * Build a Markdown renderer: markdown-it's default preset (tables and
 * strikethrough) with raw HTML off, URL-like text linked, no typographic
 * replacements, `breaks` deciding whether a single line break in a paragraph
 * becomes `<br>`; math rendered by `math` (none when null); source lines on
 * the rendered blocks; wrapped tables; fences through the registered fence
 * renderers; and box-drawing paragraphs shown as code.
 */
export function createMarkdownRenderer(math: MathRenderer | null, breaks: boolean): MarkdownIt {
  // Link targets still pass markdown-it's validateLink, which refuses
  // javascript:, vbscript:, file: and non-image data: URLs.
  const md = markdownIt("default", {html: false, linkify: true, breaks, typographer: false})
  if (math) md.use(mathPlugin, math)
  recordFirstLineIndent(md)
  // First of all block rules, so that an incremental parse can stop at a top-level block.
  md.block.ruler.before(md.block.ruler.__rules__[0]!.name, "resume_stop", resumeStop)
  tableCellBreaks(md)
  md.core.ruler.after("inline", "ascii_art_block", asciiArtBlock)

  const rules = md.renderer.rules
  rules.table_open = (tokens, idx) => `<div class="table-wrap"${lineAttributes(tokens[idx])}><table>\n`
  rules.table_close = () => "</table></div>\n"
  rules.fence = (tokens, idx, _options, env) => renderFence(tokens[idx], env as MarkdownEnv)
  rules.code_block = (tokens, idx) => renderIndentedCode(tokens[idx])

  const renderToken = md.renderer.renderToken.bind(md.renderer)
  md.renderer.renderToken = (tokens, idx, options) => withLineAttributes(renderToken(tokens, idx, options), tokens[idx])
  return md
}

/**
 * Puts the line attributes right after the tag name of a block's opening (or
 * self-closing) tag. markdown-it starts a block's tag with a line feed when it
 * follows a hidden paragraph of a tight list, so one leading line feed is allowed.
 */
function withLineAttributes(html: string, token: Token): string {
  if (!token.block || token.nesting === -1 || !token.map) return html
  const at = html.charCodeAt(0) === 0x0a ? 1 : 0
  const tagEnd = at + 1 + token.tag.length
  if (html.charCodeAt(at) !== 0x3c || html.slice(at + 1, tagEnd) !== token.tag) return html
  const after = html.charCodeAt(tagEnd)
  if (after !== 0x3e && after !== 0x20 && after !== 0x2f) return html
  return html.slice(0, tagEnd) + lineAttributes(token) + html.slice(tagEnd)
}

// Exactly these three spellings: what table converters write for a line break in a cell.
const CELL_BREAK = /^<br(?: ?\/)?>/

/**
 * Inside table cells, `<br>`, `<br/>` and `<br />` become line breaks (markdown-it's
 * `hardbreak` token): a cell cannot hold a real line break, and converted tables write
 * one so. Raw HTML stays off everywhere else, and every other tag in a cell stays text.
 */
function tableCellBreaks(md: MarkdownIt): void {
  let inCell = false
  // markdown-it's own "inline" step, told which inline tokens are cells.
  md.core.ruler.at("inline", state => {
    try {
      for (const token of state.tokens) {
        if (token.type === "th_open" || token.type === "td_open") inCell = true
        else if (token.type === "th_close" || token.type === "td_close") inCell = false
        else if (token.type === "inline") state.md.inline.parse(token.content, state.md, state.env, token.children ??= [])
      }
    } finally {
      inCell = false
    }
  })
  md.inline.ruler.before("autolink", "table_cell_break", (state, silent) => {
    if (!inCell || state.src.charCodeAt(state.pos) !== 0x3c /* < */) return false
    const match = CELL_BREAK.exec(state.src.slice(state.pos, state.pos + 6))
    if (!match) return false
    if (!silent) state.push("hardbreak", "br", 0)
    state.pos += match[0].length
    return true
  })
}

/**
 * What an incremental parse puts into the environment: `stopAt` tells, for a top-level
 * block about to start on a line, whether the parse may end there (what follows is known
 * already); the parse then notes that line in `stoppedAt`.
 */
export type IncrementalEnv = {
  stopAt?: (line: number) => boolean
  stoppedAt?: number
}

function resumeStop(state: StateBlock, startLine: number, _endLine: number, silent: boolean): boolean {
  const env = state.env as IncrementalEnv
  if (silent || !env.stopAt || state.level !== 0 || state.parentType !== "root" || !env.stopAt(startLine)) return false
  env.stoppedAt = startLine
  state.line = state.lineMax
  return true
}

/**
 * Notes on each `paragraph_open` how far its first line was indented inside
 * its container: markdown-it trims that away with the paragraph's text, and a
 * box-drawing sketch needs it back to stay aligned.
 */
function recordFirstLineIndent(md: MarkdownIt): void {
  const ruler = md.block.ruler
  const rule = ruler.__rules__[ruler.__find__("paragraph")]
  const paragraph = rule.fn
  ruler.at("paragraph", (state, startLine, endLine, silent) => {
    const first = state.tokens.length
    if (!paragraph(state, startLine, endLine, silent)) return false
    const indent = state.sCount[startLine] - state.blkIndent
    const open = state.tokens[first]
    if (indent > 0 && open?.type === "paragraph_open") open.meta = {...open.meta, [FIRST_LINE_INDENT]: indent}
    return true
  }, {alt: rule.alt})
}

// One renderer per breaks setting, built on first use; renderers are never shared
// between settings, and the limits travel in each render's environment.
const renderers = new Map<boolean, MarkdownIt>()

function rendererFor(breaks: boolean): MarkdownIt {
  let md = renderers.get(breaks)
  if (!md) {
    md = createMarkdownRenderer(renderMath, breaks)
    renderers.set(breaks, md)
  }
  return md
}

/**
 * HTML of Markdown `text`, rendered with `options` (breaks on, the default limits and
 * the light picture palette unless given).
 */
export function renderMarkdown(text: string, options: RenderOptions = DEFAULT_RENDER_OPTIONS): string {
  return rendererFor(options.breaks).render(text, renderEnv(options))
}

/** The environment of one render with `options`. */
export function renderEnv(options: RenderOptions, missing?: MissingRenderers): RenderEnv {
  // A fresh environment each time: markdown-it keeps the text's link references in it.
  return {
    math: options.math,
    palette: options.palette ?? "light",
    diagrams: options.diagrams !== false,
    colourCode: options.colourCode === true,
    missing,
  }
}

/** What one render carries through markdown-it. */
export type RenderEnv = MathEnv & MarkdownEnv & IncrementalEnv

/** The renderer of the pipeline for a breaks setting (one per setting, built on first use). */
export function pipelineRenderer(breaks: boolean): MarkdownIt {
  return rendererFor(breaks)
}

/**
 * The token list for `text`, parsed with an empty environment. The breaks setting
 * changes only how soft breaks render, so the tokens are the same under both.
 */
export function parseMarkdown(text: string): Token[] {
  return rendererFor(DEFAULT_RENDER_OPTIONS.breaks).parse(text, {})
}
