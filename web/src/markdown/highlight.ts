import {highlightTree} from "@lezer/highlight"
import {loadCodeLanguage, loadedCodeLanguage} from "./code-languages"
import {escapeText} from "./escape"
import {previewHighlightStyle} from "./highlight-style"
import {LruCache} from "./lru"

// Each preview render replaces the code blocks, so the same blocks are
// coloured again and again while the user types elsewhere.
const HIGHLIGHT_CACHE_ENTRIES = 1000
const HIGHLIGHT_CACHE_CHARS = 16_000_000
const highlightCache = new LruCache<string>(HIGHLIGHT_CACHE_ENTRIES, HIGHLIGHT_CACHE_CHARS, (key, html) => key.length + html.length)

/**
 * HTML of `code` coloured as `language` (a fence name): the text escaped,
 * highlighted ranges in `<span class="tok-…">`. Null while the language is
 * not loaded (see {@link loadCodeLanguage}) or when it never loads.
 */
export function highlightCode(code: string, language: string): string | null {
  const key = language.toLowerCase()
  const support = loadedCodeLanguage(key)
  if (!support) return null
  const cacheKey = key + "\0" + code
  const cached = highlightCache.get(cacheKey)
  if (cached !== undefined) return cached

  let html = ""
  let pos = 0
  try {
    const tree = support.language.parser.parse(code)
    highlightTree(tree, previewHighlightStyle, (from, to, classes) => {
      if (from > pos) html += escapeText(code.slice(pos, from))
      html += `<span class="${classes}">${escapeText(code.slice(from, to))}</span>`
      pos = to
    })
  } catch {
    return null
  }
  if (pos < code.length) html += escapeText(code.slice(pos))
  highlightCache.set(cacheKey, html)
  return html
}

/**
 * Colour the rendered code blocks (`pre[data-lang]`) under `root`. Blocks of
 * loaded languages are coloured at once; the other languages are loaded and
 * their blocks coloured when they arrive. Blocks whose language never loads
 * keep their plain text. Runs after the HTML is in place, so it never holds
 * up a render.
 */
export async function highlightCodeBlocks(root: ParentNode): Promise<void> {
  const blocks = Array.from(root.querySelectorAll("pre[data-lang]"))
  if (blocks.length === 0) return
  const missing = new Set<string>()
  for (const pre of blocks) {
    const language = (pre.getAttribute("data-lang") ?? "").toLowerCase()
    if (!language) continue
    if (loadedCodeLanguage(language) === undefined) missing.add(language)
    else colourBlock(pre, language)
  }
  if (missing.size === 0) return
  const arrived = await Promise.all(Array.from(missing, loadCodeLanguage))
  if (!arrived.some(support => support)) return
  for (const pre of blocks) {
    const language = (pre.getAttribute("data-lang") ?? "").toLowerCase()
    if (missing.has(language)) colourBlock(pre, language)
  }
}

function colourBlock(pre: Element, language: string): void {
  const code = pre.firstElementChild
  if (!code) return
  const html = highlightCode(code.textContent ?? "", language)
  if (html !== null) code.innerHTML = html
}
