import type { PdfBlock } from "./blocks";

/**
 * A line of PDF text as Markdown that shows it as written: backslashes before the
 * characters that would start emphasis, code or links, and before a line start that
 * would make a heading, quote, list or table.
 */
export function escapeMarkdownLine(text: string): string {
  let out = text.replace(/[\\`*[\]]/g, "\\$&");
  out = out.replace(/^(\s*)([#>+\-|])/, "$1\\$2");
  return out.replace(/^(\s*\d+)([.)])(?=\s)/, "$1\\$2");
}

/** The blocks as Markdown: headings with their level's "#", pieces apart by one empty line. */
export function pdfBlocksToMarkdown(blocks: readonly PdfBlock[]): string {
  const pieces: string[] = [];
  for (const block of blocks) {
    const text = escapeMarkdownLine(block.text);
    if (text === "") continue;
    if (block.kind === "heading") pieces.push(`${"#".repeat(Math.min(6, Math.max(1, block.level)))} ${text}`);
    else pieces.push(text);
  }
  return pieces.length === 0 ? "" : pieces.join("\n\n") + "\n";
}
