import type {MarkdownIt, StateBlock, StateInline} from "markdown-it"
import type {MarkdownEnv} from "./fences"
import {lineAttributes} from "./line-attributes"
import {mathRendererLoaded, type MathRenderer} from "./math"
import type {MathLimits} from "./options"

const DOLLAR = 0x24
const BACKSLASH = 0x5c
const SPACE = 0x20
const LINE_FEED = 0x0a

/** Whether the character at `pos` is preceded by an odd number of backslashes. */
function isEscaped(src: string, pos: number): boolean {
  let count = 0
  while (pos - count - 1 >= 0 && src.charCodeAt(pos - count - 1) === BACKSLASH) count++
  return count % 2 === 1
}

/** `$…$` on one line: no space after the opening dollar, no blank formula. */
function mathInline(state: StateInline, silent: boolean): boolean {
  const src = state.src
  const start = state.pos
  const max = state.posMax
  if (src.charCodeAt(start) !== DOLLAR || start + 1 >= max) return false
  const next = src.charCodeAt(start + 1)
  if (next === DOLLAR || next === SPACE || next === LINE_FEED || isEscaped(src, start)) return false
  // A dollar right after a literal dollar is the tail of "$$", which inline
  // math does not use: without this, "$$x$$" in a sentence would show a
  // formula wrapped in stray dollars. A dollar that closed a formula has been
  // consumed and is no longer pending, so "$a$$b$" still gives two formulas.
  if (state.pending.charCodeAt(state.pending.length - 1) === DOLLAR) return false

  let end = start + 1
  for (;;) {
    end = src.indexOf("$", end + 1)
    if (end < 0 || end >= max) return false
    if (!isEscaped(src, end)) break
  }
  const content = src.slice(start + 1, end)
  if (content.trim() === "" || content.includes("\n")) return false

  if (!silent) {
    const token = state.push("math_inline", "math", 0)
    token.markup = "$"
    token.content = content
  }
  state.pos = end + 1
  return true
}

/**
 * `$$…$$` starting a line: closed on the same line or on the first later line
 * holding "$$" within the enclosing block; unclosed, it is ordinary text.
 */
function mathBlock(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  // Four columns of indentation make an indented code block, as for fences.
  if (state.sCount[startLine] - state.blkIndent >= 4) return false
  const src = state.src
  const start = state.bMarks[startLine] + state.tShift[startLine]
  const lineEnd = state.eMarks[startLine]
  if (lineEnd - start < 2 || src.charCodeAt(start) !== DOLLAR || src.charCodeAt(start + 1) !== DOLLAR) return false

  const rest = src.slice(start + 2, lineEnd)
  let content: string
  let closeLine = startLine
  const sameLineClose = rest.lastIndexOf("$$")
  if (sameLineClose >= 0) {
    content = rest.slice(0, sameLineClose)
  } else {
    const parts = [rest]
    let closed = false
    for (closeLine = startLine + 1; closeLine < endLine; closeLine++) {
      const from = state.bMarks[closeLine] + state.tShift[closeLine]
      const to = state.eMarks[closeLine]
      // A non-blank line indented less than the container ends the container.
      if (from < to && state.sCount[closeLine] < state.blkIndent) break
      const text = src.slice(from, to)
      const close = text.indexOf("$$")
      if (close >= 0) {
        parts.push(text.slice(0, close))
        closed = true
        break
      }
      parts.push(text)
    }
    if (!closed) return false
    content = parts.join("\n")
  }
  if (silent) return true

  const token = state.push("math_block", "math", 0)
  token.block = true
  token.markup = "$$"
  token.content = content.trim()
  token.map = [startLine, closeLine + 1]
  state.line = closeLine + 1
  return true
}

/** The render environment's part for math: the limits that came with the text, if any. */
export type MathEnv = {
  math?: MathLimits
}

/**
 * Adds `$…$` inline and `$$…$$` block math rendered by `math`, with the limits
 * that each render hands over in its environment.
 */
export function mathPlugin(md: MarkdownIt, math: MathRenderer): void {
  md.inline.ruler.before("escape", "math_inline", mathInline)
  md.block.ruler.before("fence", "math_block", mathBlock, {alt: ["paragraph", "reference", "blockquote", "list"]})
  md.renderer.rules.math_inline = (tokens, idx, _options, env) => math(tokens[idx].content, false, limitsOf(env))
  md.renderer.rules.math_block = (tokens, idx, _options, env) =>
    `<p class="math-block"${lineAttributes(tokens[idx])}>${math(tokens[idx].content, true, limitsOf(env))}</p>\n`
}

function limitsOf(env: unknown): MathLimits | undefined {
  // A formula shown before KaTeX has arrived is shown again once it has.
  const missing = (env as MarkdownEnv | undefined)?.missing
  if (missing && !mathRendererLoaded()) missing.math = true
  return (env as MathEnv | undefined)?.math
}
