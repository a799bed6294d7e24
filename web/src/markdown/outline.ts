import type {Token} from "markdown-it"
import {parseMarkdown} from "./renderer"

/** One heading of a document: level 1..6, plain text, 0-based source line. */
export interface OutlineItem {
  readonly level: number
  readonly text: string
  readonly line: number
}

let memoText: string | null = null
let memoItems: readonly OutlineItem[] = []

/**
 * The headings of Markdown `text`, in document order. The outline is
 * refreshed on every pause in typing, so the same text as in the previous
 * call gives the previous (identical) list without parsing again.
 */
export function extractOutline(text: string): readonly OutlineItem[] {
  if (text === memoText) return memoItems
  const tokens = parseMarkdown(text)
  const items: OutlineItem[] = []
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i]
    if (token.type !== "heading_open" || !token.map) continue
    const inline = tokens[i + 1]
    const text = inline?.type === "inline" && inline.children ? plainText(inline.children).trim() : ""
    items.push(Object.freeze({level: headingLevel(token.tag), text, line: token.map[0]}))
  }
  memoText = text
  memoItems = Object.freeze(items)
  return memoItems
}

function headingLevel(tag: string): number {
  const level = Number(tag.slice(1))
  return Number.isInteger(level) && level >= 1 && level <= 6 ? level : 1
}

/** Text, inline code and image descriptions; math and markup give nothing. */
function plainText(tokens: readonly Token[]): string {
  let text = ""
  for (const token of tokens) {
    switch (token.type) {
      case "text":
      case "code_inline":
        text += token.content
        break
      case "image":
        if (token.children) text += plainText(token.children)
        break
      case "softbreak":
      case "hardbreak":
        // A setext heading may span lines; keep its words apart.
        text += " "
        break
    }
  }
  return text
}
