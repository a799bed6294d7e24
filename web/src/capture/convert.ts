import { escapeTableCell, normalizeMarkdownText, pipeTable, widestRow } from "./text-routines";
import { isBlank, trimPage, toLf, WS } from "./text";
import { htmlToMarkdown } from "./html";

/** Why a text was converted: from HTML, from tab-separated or from space-aligned columns. */
export type ConversionReason = "html" | "tsv" | "table";

/** The result of `convertClipboardContent`. */
export interface ClipboardConversion {
  text: string;
  /** Null when the text was only tidied. */
  reason: ConversionReason | null;
  /** True after a conversion; else whether tidying changed the trimmed text. */
  cleaned: boolean;
}

/** Some line already looks like Markdown: a heading, list, quote, fence or pipe row. */
const MARKDOWN_LINE_HINT = new RegExp(
  `^${WS}{0,3}(#{1,6}${WS}|[-*+]${WS}|\\d+[.)]${WS}|>${WS})|^${WS}*\`\`\`|^${WS}*\\|.*\\|`,
  "mu",
);

/** Whether some line of `text` already looks like Markdown. */
export function looksLikeMarkdownLines(text: string): boolean {
  return MARKDOWN_LINE_HINT.test(text);
}

function stripLineBreaks(text: string): string {
  return toLf(text).replace(/^\n+|\n+$/g, "");
}

/** Tab-separated rows (at least two lines, every one with a tab) as a pipe table; null otherwise. */
export function tsvToMarkdownTable(text: string): string | null {
  const body = stripLineBreaks(text ?? "");
  if (!body || !body.includes("\t")) return null;
  const lines = body.split("\n").filter((line) => trimPage(line) !== "");
  if (lines.length < 2 || lines.some((line) => !line.includes("\t"))) return null;
  const rows = lines.map((line) => line.split("\t").map(escapeTableCell));
  if (widestRow(rows) < 2) return null;
  return pipeTable(rows);
}

const TRAILING_WS = /[\p{White_Space}\uFEFF]+$/u;
const COLUMN_GAP = new RegExp(`${WS}{2,}`, "u");
const COLUMN_GAPS = new RegExp(`${WS}{2,}`, "gu");
const SENTENCE_END = /[。！？.!?]$/;

/** Columns aligned with runs of two or more blanks as a pipe table; null for prose or ragged rows. */
export function alignedColumnsToMarkdownTable(text: string): string | null {
  const body = stripLineBreaks(text ?? "");
  if (!body || body.includes("\t")) return null;
  const lines = body.split("\n").map((line) => line.replace(TRAILING_WS, ""));
  if (lines.length < 2 || lines.some((line) => trimPage(line) === "" || !COLUMN_GAP.test(line))) return null;
  const rows = lines.map((line) => trimPage(line).split(COLUMN_GAPS).map(trimPage));
  const width = rows[0].length;
  if (width < 2) return null;
  for (const row of rows) {
    if (row.length !== width) return null;
    if (row.some((cell) => cell.length > 60 || SENTENCE_END.test(cell))) return null;
  }
  return pipeTable(rows.map((row) => row.map(escapeTableCell)));
}

/** The Markdown for one clipboard content: its HTML converted, its columns made a table, or its text tidied. */
export function convertClipboardContent(text?: string | null, html?: string | null): ClipboardConversion {
  const plain = text ?? "";
  const markup = html ?? "";
  const hint = looksLikeMarkdownLines(plain);
  if (!isBlank(markup) && (isBlank(plain) || !hint)) {
    const markdown = htmlToMarkdown(markup);
    if (!isBlank(markdown)) return { text: normalizeMarkdownText(markdown), reason: "html", cleaned: true };
  }
  if (!hint) {
    const table = tsvToMarkdownTable(plain) ?? alignedColumnsToMarkdownTable(plain);
    if (table !== null) {
      return { text: normalizeMarkdownText(table), reason: plain.includes("\t") ? "tsv" : "table", cleaned: true };
    }
  }
  const tidied = normalizeMarkdownText(plain);
  return { text: tidied, reason: null, cleaned: tidied !== trimPage(plain) };
}
