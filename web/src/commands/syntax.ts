// The markup that the syntax tool bar puts into the text, as the arguments of
// `toggleLinePrefix`, `wrapSelection` and `insertSnippet`.

/// One to six "#" and a space: any heading marker, so a level button turns
/// another level into its own.
export const HEADING_MARK = /#{1,6} /;
/// "-", "*" or "+" and a space.
export const BULLET_MARK = /[-*+] /;
/// One to nine digits, "." or ")" and a space.
export const ORDERED_MARK = /\d{1,9}[.)] /;
/// ">" and a space.
export const QUOTE_MARK = /> /;

export const BULLET_PREFIX = "- ";
export const ORDERED_PREFIX = "1. ";
export const QUOTE_PREFIX = "> ";

/// The heading marker of `level` (clamped to 1..6): that many "#" and a space.
export function headingPrefix(level: number): string {
  const n = Math.min(Math.max(Math.trunc(level) || 1, 1), 6);
  return "#".repeat(n) + " ";
}

/// A snippet: its text and the caret's offset inside it.
export interface Snippet {
  readonly text: string;
  readonly caret: number;
}

/// A horizontal rule on a paragraph of its own, the caret after it.
export const RULE_SNIPPET: Snippet = { text: "\n\n---\n\n", caret: 7 };
/// An empty fenced code block, the caret on its empty line.
export const FENCE_SNIPPET: Snippet = { text: "\n```\n\n```\n", caret: 5 };
/// An empty display formula, the caret on its empty line.
export const MATH_BLOCK_SNIPPET: Snippet = { text: "\n$$\n\n$$\n", caret: 4 };

/// The markers that the wrap buttons put on both sides of the selection.
export const WRAP_MARKS = {
  bold: "**",
  italic: "*",
  boldItalic: "***",
  strike: "~~",
  code: "`",
  math: "$",
} as const;
