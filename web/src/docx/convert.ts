import { parseMarkdown } from "../markdown";
import { collectDocxBlocks, type DocxBlock } from "./blocks";
import { buildDocx } from "./package";

/** A Word file and the images it names only as placeholders. */
export interface DocxResult {
  bytes: Uint8Array;
  warnings: string[];
}

/**
 * A Markdown text as a Word file. With `breaks` a single line break inside a paragraph
 * stays a line break, as the preview shows it; without, it is a blank.
 */
export function markdownToDocx(text: string, options: { title?: string; breaks: boolean }): DocxResult {
  const { blocks, warnings } = collectDocxBlocks(parseMarkdown(text), options.breaks === true);
  return { bytes: buildDocx(blocks, { title: options.title }), warnings };
}

/** A plain text as a Word file: one paragraph per line, an empty line an empty paragraph. */
export function plainTextToDocx(text: string, options: { title?: string }): DocxResult {
  const blocks: DocxBlock[] = text
    .replace(/\r\n?/g, "\n")
    .split("\n")
    .map((line) => ({ kind: "paragraph", runs: line === "" ? [] : [{ text: line, style: { link: null } }], list: null, quote: false }));
  return { bytes: buildDocx(blocks, { title: options.title }), warnings: [] };
}
