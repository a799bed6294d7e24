import type {Token} from "markdown-it"

/**
 * The source-line attributes of a block token: empty without a source map,
 * else ` data-line="a" data-line-end="b"` with its first and last 0-based
 * source lines. The preview reads them back to align itself with the editor.
 */
export function lineAttributes(token: Pick<Token, "map">): string {
  const map = token.map
  if (!map) return ""
  const first = map[0]
  return ` data-line="${first}" data-line-end="${Math.max(first, map[1] - 1)}"`
}
