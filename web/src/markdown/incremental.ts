import type {MarkdownIt, Token} from "markdown-it"
import type {MissingRenderers} from "./fences"
import {DEFAULT_RENDER_OPTIONS, type RenderOptions} from "./options"
import {pipelineRenderer, renderEnv, type RenderEnv} from "./renderer"

// Renders a document that changes a little at a time, one top-level block at a time. The
// text between two top-level blocks is parsed from the start of the later one on, knowing
// nothing of what came before: so a change needs only the blocks from a little before it
// up to the first block after it that starts where an old block started, on lines that did
// not change. The concatenated blocks are exactly what a render of the whole text gives.
//
// Three things reach further than that and make the whole text render again: link
// reference definitions (any block may use them), a "$$" on a changed line (a formula's
// closing "$$" is looked for across blank lines and blocks), and any change of the options.

/** The HTML of a document's top-level blocks after an update, given as the change from the blocks before it. */
export interface BlockSplice {
  /** Index of the first block that changed. */
  from: number
  /** How many blocks from there were taken out. */
  removed: number
  /** The HTML of the blocks put in their place, each with the white space after it. */
  added: string[]
  /** How many lines the blocks after them moved (their line attributes grow by this much). */
  shift: number
}

/** One top-level block. */
interface Block {
  /** First and one past the last source line, 0-based, as the text stands now. */
  line: number
  end: number
  /** The block's HTML as rendered when its first line was `htmlLine`. */
  html: string
  htmlLine: number
}

const LINE_ATTRIBUTES = / data-line="(\d+)" data-line-end="(\d+)"/g

/** `html` with every line attribute moved by `shift`. */
export function shiftLineAttributes(html: string, shift: number): string {
  if (shift === 0) return html
  return html.replace(LINE_ATTRIBUTES, (_, a: string, b: string) => ` data-line="${Number(a) + shift}" data-line-end="${Number(b) + shift}"`)
}

/** The block's HTML for the lines it stands on now. */
function blockHtml(block: Block): string {
  return shiftLineAttributes(block.html, block.line - block.htmlLine)
}

// markdown-it's own normalisation of the text, so that offsets agree with what it parses.
function normalized(text: string): string {
  let out = text
  if (out.indexOf("\r") >= 0) out = out.replace(/\r\n?/g, "\n")
  if (out.indexOf("\0") >= 0) out = out.replace(/\0/g, "\uFFFD")
  return out
}

// Texts are compared a chunk at a time: the engine compares equal-length strings natively.
const COMPARE_CHUNK = 2048

function commonPrefix(a: string, b: string): number {
  const n = Math.min(a.length, b.length)
  let i = 0
  while (i + COMPARE_CHUNK <= n && a.slice(i, i + COMPARE_CHUNK) === b.slice(i, i + COMPARE_CHUNK)) i += COMPARE_CHUNK
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++
  return i
}

function commonSuffix(a: string, b: string, limit: number): number {
  let i = 0
  while (i + COMPARE_CHUNK <= limit && a.slice(a.length - i - COMPARE_CHUNK, a.length - i) === b.slice(b.length - i - COMPARE_CHUNK, b.length - i)) {
    i += COMPARE_CHUNK
  }
  while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++
  return i
}

/** Number of line feeds in `text` from `from` to `to`. */
function lineFeeds(text: string, from: number, to: number): number {
  let count = 0
  for (let at = text.indexOf("\n", from); at >= 0 && at < to; at = text.indexOf("\n", at + 1)) count++
  return count
}

function lineStart(text: string, at: number): number {
  return at <= 0 ? 0 : text.lastIndexOf("\n", at - 1) + 1
}

function lineEnd(text: string, at: number): number {
  const end = text.indexOf("\n", at)
  return end < 0 ? text.length : end
}

/** Offset where 0-based line `line` starts. */
function offsetOfLine(text: string, line: number): number {
  let at = 0
  for (let i = 0; i < line; i++) {
    const next = text.indexOf("\n", at)
    if (next < 0) return text.length
    at = next + 1
  }
  return at
}

/** Index of the last block whose first line is at most `line`, or -1. */
function lastStartingAtMost(blocks: readonly Block[], line: number): number {
  let lo = 0
  let hi = blocks.length
  while (lo < hi) {
    const mid = (lo + hi) >>> 1
    if (blocks[mid]!.line <= line) lo = mid + 1
    else hi = mid
  }
  return lo - 1
}

/** Everything of the options that a render depends on, as one text. */
function optionsKey(options: RenderOptions): string {
  const m = options.math
  return [options.breaks, m.maxSize, m.maxExpand, m.outputPerChar, m.outputFloor, options.palette ?? "light", options.diagrams !== false, options.colourCode === true].join(",")
}

/** The top-level token runs of a token list: an opening token up to its close, or one token on its own. */
function topLevelRuns(tokens: Token[]): Token[][] {
  const runs: Token[][] = []
  let start = 0
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i]!
    if (token.level === 0 && token.nesting <= 0) {
      runs.push(tokens.slice(start, i + 1))
      start = i + 1
    }
  }
  return runs
}

function hasReferences(env: RenderEnv): boolean {
  const references = (env as {references?: Record<string, unknown>}).references
  return references !== undefined && Object.keys(references).length > 0
}

/**
 * Renders successive versions of one document and tells what changed between them, block
 * by block. Code colouring and formulas come out as the options and the loaded renderers
 * allow; `missing` tells what a render lacked, so the caller can load it and `refresh`.
 */
export class IncrementalRenderer {
  private text: string | null = null
  private options: RenderOptions = DEFAULT_RENDER_OPTIONS
  private key = ""
  private blocks: Block[] = []
  /** The document has link reference definitions: every render is of the whole text. */
  private wholeOnly = false
  /** What the renders since the last whole one lacked. */
  readonly missing: MissingRenderers = {math: false, languages: new Set()}

  /** The HTML of every block as the document stands. */
  allBlocks(): string[] {
    return this.blocks.map(blockHtml)
  }

  /** Forgets the document: the next render is of the whole text and puts in every block. */
  reset(): void {
    this.text = null
    this.blocks = []
  }

  /** Renders `text` with `options` and answers what changed since the last render. */
  render(source: string, options: RenderOptions = DEFAULT_RENDER_OPTIONS): BlockSplice {
    const text = normalized(source)
    const key = optionsKey(options)
    const old = this.text
    if (old === null || key !== this.key || this.wholeOnly) return this.renderWhole(text, options)
    if (old === text) return {from: 0, removed: 0, added: [], shift: 0}
    return this.renderChange(old, text) ?? this.renderWhole(text, options)
  }

  /** Renders the whole text again (a renderer that was missing has arrived); null when nothing changed. */
  refresh(): BlockSplice | null {
    if (this.text === null) return null
    const splice = this.renderWhole(this.text, this.options)
    return splice.removed === 0 && splice.added.length === 0 ? null : splice
  }

  private renderWhole(text: string, options: RenderOptions): BlockSplice {
    this.missing.math = false
    this.missing.languages.clear()
    const env = renderEnv(options, this.missing)
    const md = pipelineRenderer(options.breaks)
    const blocks = renderRuns(md, md.parse(text, env), env, 0)
    const oldBlocks = this.text === null ? [] : this.blocks
    this.text = text
    this.options = options
    this.key = optionsKey(options)
    this.wholeOnly = hasReferences(env)
    this.blocks = blocks
    return narrowed(0, oldBlocks, blocks, null)
  }

  /** The change from `old` to `text` block by block, or null when only a whole render will do. */
  private renderChange(old: string, text: string): BlockSplice | null {
    const prefix = commonPrefix(old, text)
    const suffix = commonSuffix(old, text, Math.min(old.length, text.length) - prefix)
    const oldTo = old.length - suffix
    const newTo = text.length - suffix
    // The lines the change touched, in both texts; a "$$" on them may open or close a
    // formula anywhere before or after.
    const from = lineStart(text, prefix)
    if (old.slice(from, lineEnd(old, oldTo)).includes("$$") || text.slice(from, lineEnd(text, newTo)).includes("$$")) return null

    const firstLine = lineFeeds(text, 0, prefix)
    // The lines after these are the same in both texts, `shift` apart.
    const oldLastLine = firstLine + lineFeeds(old, prefix, oldTo)
    const newLastLine = firstLine + lineFeeds(text, prefix, newTo)
    const shift = newLastLine - oldLastLine

    // Parsing starts at the block before the one that holds the line before the change: an
    // edit can let a block continue into the next (a line that a table or a formula no longer
    // takes), and the one before that decides where that block starts.
    const blocks = this.blocks
    const holding = lastStartingAtMost(blocks, firstLine - 1)
    const restart = Math.max(0, holding - 1)
    const startLine = blocks.length > 0 ? Math.min(blocks[restart]!.line, firstLine) : 0

    // The parse may end at a top-level block that starts after the change where an old block
    // started: from there on the text is the same, and so is its parse.
    const oldStarts = new Map<number, number>()
    for (let i = restart; i < blocks.length; i++) if (blocks[i]!.line > oldLastLine) oldStarts.set(blocks[i]!.line, i)
    const env = renderEnv(this.options, this.missing)
    env.stopAt = (line) => line + startLine > newLastLine && oldStarts.has(line + startLine - shift)
    const md = pipelineRenderer(this.options.breaks)
    const tokens = md.parse(text.slice(offsetOfLine(text, startLine)), env)
    if (hasReferences(env)) return null
    const added = renderRuns(md, tokens, env, startLine)
    const resume = env.stoppedAt === undefined ? blocks.length : oldStarts.get(env.stoppedAt + startLine - shift)!

    for (let i = resume; i < blocks.length; i++) {
      blocks[i]!.line += shift
      blocks[i]!.end += shift
    }
    const removed = blocks.splice(restart, resume - restart, ...added)
    this.text = text
    return narrowed(restart, removed, added, shift)
  }

}

/** Renders the top-level runs of a parse whose lines start at `startLine` of the text. */
function renderRuns(md: MarkdownIt, tokens: Token[], env: RenderEnv, startLine: number): Block[] {
  if (startLine !== 0) {
    for (const token of tokens) if (token.map) token.map = [token.map[0] + startLine, token.map[1] + startLine]
  }
  const blocks: Block[] = []
  for (const run of topLevelRuns(tokens)) {
    const map = run[0]!.map
    const line = map ? map[0] : blocks.length > 0 ? blocks[blocks.length - 1]!.end : startLine
    const end = map ? map[1] : line
    blocks.push({line, end, html: md.renderer.render(run, md.options, env), htmlLine: line})
  }
  return blocks
}

/**
 * Narrows a replacement of `removed` by `added` at `from` to the blocks that really differ:
 * leading new blocks equal to the old ones at their place, and trailing ones equal to them
 * but for the lines they moved (`shift`, or, when null, however far the last block moved).
 * The page then keeps those blocks' elements.
 */
function narrowed(from: number, removed: readonly Block[], added: readonly Block[], shift: number | null): BlockSplice {
  let head = 0
  while (head < removed.length && head < added.length && sameBlock(removed[head]!, added[head]!, 0)) head++
  let moved = shift
  if (moved === null && removed.length > head && added.length > head) {
    moved = added[added.length - 1]!.line - removed[removed.length - 1]!.line
  }
  let tail = 0
  if (moved !== null) {
    while (
      tail < removed.length - head &&
      tail < added.length - head &&
      sameBlock(removed[removed.length - 1 - tail]!, added[added.length - 1 - tail]!, moved)
    ) tail++
  }
  return {
    from: from + head,
    removed: removed.length - head - tail,
    added: added.slice(head, added.length - tail).map(blockHtml),
    shift: tail > 0 ? moved! : shift ?? 0,
  }
}

/** Whether a new block is an old one moved by `shift` lines. */
function sameBlock(old: Block, block: Block, shift: number): boolean {
  return old.line + shift === block.line && old.end + shift === block.end && shiftLineAttributes(old.html, block.line - old.htmlLine) === block.html
}
