import type {StateCore, Token} from "markdown-it"

// The 24 box-drawing characters that table and diagram sketches are drawn with.
const BOX_DRAWING = /[│┃║┌┐└┘├┤┬┴┼─━═╔╗╚╝╠╣╦╩╬]/

/**
 * Whether text looks like a box-drawing sketch: of its non-blank lines (at
 * least two), at least max(2, ⌈0.4 × count⌉) hold a box-drawing character.
 */
export function looksLikeAsciiArt(text: string): boolean {
  if (!BOX_DRAWING.test(text)) return false
  const lines = text.split("\n").filter(line => line.trim() !== "")
  if (lines.length < 2) return false
  const needed = Math.max(2, Math.ceil(0.4 * lines.length))
  let found = 0
  for (const line of lines) if (BOX_DRAWING.test(line) && ++found >= needed) return true
  return false
}

/** Key of `paragraph_open.meta` holding the columns of indentation lost by trimming the first line. */
export const FIRST_LINE_INDENT = "firstLineIndent"

/**
 * Core rule: replaces each paragraph that looks like a box-drawing sketch by a
 * fence without language, so it renders monospaced with its line breaks.
 */
export function asciiArtBlock(state: StateCore): void {
  const tokens = state.tokens
  // Backwards, so replacing three tokens by one keeps earlier indices valid.
  for (let i = tokens.length - 3; i >= 0; i--) {
    const open = tokens[i]
    if (open.type !== "paragraph_open" || tokens[i + 1].type !== "inline" || tokens[i + 2].type !== "paragraph_close") continue
    const content = tokens[i + 1].content
    if (!looksLikeAsciiArt(content)) continue
    tokens.splice(i, 3, sketchFence(state, open, content))
  }
}

function sketchFence(state: StateCore, open: Token, content: string): Token {
  const fence = new state.Token("fence", "code", 0)
  // The paragraph's text was trimmed, which shifts a sketch's first line left
  // of the rest; give back the indentation it had in the source.
  const indent = open.meta?.[FIRST_LINE_INDENT]
  fence.content = (typeof indent === "number" && indent > 0 ? " ".repeat(indent) : "") + content
  fence.info = ""
  fence.map = open.map
  fence.level = open.level
  fence.block = true
  return fence
}
