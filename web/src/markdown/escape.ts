const REPLACEMENTS: Record<string, string> = {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}
const replace = (ch: string) => REPLACEMENTS[ch]

/** Escape `&`, `<`, `>` and `"`: safe as element text and inside a double-quoted attribute. */
export function escapeAttribute(text: string): string {
  return /[&<>"]/.test(text) ? text.replace(/[&<>"]/g, replace) : text
}

/** Escape `&`, `<` and `>`: safe as element text only. */
export function escapeText(text: string): string {
  return /[&<>]/.test(text) ? text.replace(/[&<>]/g, replace) : text
}
