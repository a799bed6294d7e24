import type {Token} from "markdown-it"
import {loadedCodeLanguage} from "./code-languages"
import {escapeAttribute} from "./escape"
import {highlightCode} from "./highlight"
import {lineAttributes} from "./line-attributes"

/** The palette that pictures drawn by fence renderers take: "light" or "dark". */
export type PicturePalette = "light" | "dark"

/**
 * What a render hands to every fence renderer besides the block itself. It is
 * given by the caller of the render, never read from the page, so that the
 * pipeline can run where there is no page (a worker, the print layout).
 */
export interface FenceContext {
  /** The block's last 0-based source line, when known. */
  lineEnd: number | null
  /** Defaults to "light". */
  palette: PicturePalette
  /** Whether diagrams are drawn at all (the page's switch); off, a renderer of diagrams answers null. Absent: on. */
  diagrams?: boolean
}

/**
 * Renders a fenced block as HTML, or answers null to leave it to the next
 * renderer (and finally to the plain code block). `language` is the first
 * word of the info string as written, `content` the block's text, `line`
 * its first 0-based source line when known.
 *
 * The returned HTML goes into the page unchanged: a renderer must escape
 * everything it takes from `content`.
 */
export type FenceRenderer = (language: string, content: string, line: number | null, context: FenceContext) => string | null

/** The options of one render, carried through markdown-it's environment. */
export type MarkdownEnv = {
  palette?: PicturePalette
  diagrams?: boolean
  /** Code blocks come out coloured when their language is loaded. */
  colourCode?: boolean
  /** Filled in by the render: what it had to show without, to be rendered again once it has arrived. */
  missing?: MissingRenderers
}

/** What a render lacked: the math renderer, and code languages not loaded yet (lower-cased fence names). */
export interface MissingRenderers {
  math: boolean
  languages: Set<string>
}

const fenceRenderers: FenceRenderer[] = []

/** Append a fence renderer; renderers are asked in registration order. */
export function registerFenceRenderer(fn: FenceRenderer): void {
  fenceRenderers.push(fn)
}

/** The first word of a fence's info string, or "" when it has none. */
export function fenceLanguage(info: string): string {
  return info.trim().split(/\s+/, 1)[0]
}

/** HTML for a `fence` token: a registered renderer's output, else a plain `<pre><code>` block. */
export function renderFence(token: Token, env?: MarkdownEnv): string {
  const language = fenceLanguage(token.info)
  if (language) {
    const line = token.map ? token.map[0] : null
    const context: FenceContext = {
      lineEnd: token.map ? Math.max(token.map[0], token.map[1] - 1) : null,
      palette: env?.palette === "dark" ? "dark" : "light",
      diagrams: env?.diagrams !== false,
    }
    for (const fn of fenceRenderers) {
      let html: string | null
      try {
        html = fn(language, token.content, line, context)
      } catch {
        // A broken renderer must not take the whole preview down.
        html = null
      }
      if (html != null) return html
    }
  }
  return plainCodeBlock(token, language, env)
}

/**
 * A code block. With `colourCode` in the environment its text comes out coloured as
 * `highlightCodeBlocks` would colour it once it is on the page; a language not loaded yet
 * is noted in `missing`.
 */
function plainCodeBlock(token: Pick<Token, "map" | "content">, language: string, env?: MarkdownEnv): string {
  const lang = escapeAttribute(language)
  let code: string | null = null
  if (lang && env?.colourCode) {
    code = highlightCode(token.content, language)
    if (code === null && loadedCodeLanguage(language) === undefined) env.missing?.languages.add(language.toLowerCase())
  }
  return `<pre${lineAttributes(token)}${lang ? ` data-lang="${lang}"` : ""}>` +
    `<code${lang ? ` class="language-${lang}"` : ""}>${code ?? escapeAttribute(token.content)}</code></pre>\n`
}

/** HTML for an indented `code_block` token: plain, with its line attributes. */
export function renderIndentedCode(token: Token): string {
  return plainCodeBlock(token, "")
}
