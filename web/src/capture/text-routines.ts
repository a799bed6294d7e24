import { toLf, trimPage } from "./text";

const NBSP = /\u00a0/g;

/** Non-breaking spaces as spaces, every run of spaces, tabs and line breaks as one space, trimmed. */
export function collapseInline(text: string): string {
  return trimPage(text.replace(NBSP, " ").replace(/[ \t\r\n]+/g, " "));
}

/** One paragraph: runs of blanks collapsed on each line, hard breaks (two trailing spaces) kept. */
export function tidyParagraph(text: string): string {
  const lines = text.replace(NBSP, " ").split("\n").map((line) => {
    const hard = / {2,}$/.test(line);
    const tidy = line.replace(/[ \t]+$/, "").replace(/[ \t]+/g, " ").replace(/^[\p{White_Space}\uFEFF]+/u, "");
    return hard ? tidy + "  " : tidy;
  });
  return trimPage(lines.join("\n").replace(/\n{3,}/g, "\n\n"));
}

/** LF line ends, trailing blanks as a hard break (two or more) or nothing (one), at most one empty line in a row. */
export function tidyMarkdown(text: string): string {
  const lines = toLf(text)
    .split("\n")
    .map((line) => line.replace(/[ \t]+$/, (run) => (run.length >= 2 ? "  " : "")));
  return lines.join("\n").replace(/\n{3,}/g, "\n\n").replace(/^\n+|\n+$/g, "");
}

/** A cell of a pipe table: pipes escaped, line breaks as "<br>", trimmed. */
export function escapeTableCell(text: string): string {
  return trimPage(text.replace(/\|/g, "\\|").replace(/\r?\n/g, "<br>"));
}

/** A backtick fence longer than any run of three or more backticks in `text`; at least three. */
export function codeFenceFor(text: string): string {
  let longest = 0;
  for (const run of text.match(/`{3,}/g) ?? []) longest = Math.max(longest, run.length);
  return "`".repeat(Math.max(3, longest + 1));
}

/** LF line ends, "#Title" as "# Title" outside code fences, then `tidyMarkdown`. */
export function normalizeMarkdownText(text: string): string {
  let inFence = false;
  const lines = toLf(text)
    .split("\n")
    .map((line) => {
      if (/^[\p{White_Space}\uFEFF]*(```|~~~)/u.test(line)) {
        inFence = !inFence;
        return line;
      }
      if (inFence) return line;
      return line.replace(/^(#{1,6})([^#\p{White_Space}])/u, "$1 $2");
    });
  return tidyMarkdown(lines.join("\n"));
}

/** Rows as a pipe table: the first row is the header; shorter rows are padded. */
export function pipeTable(rows: string[][]): string {
  const width = Math.max(0, ...rows.map((r) => r.length));
  if (width === 0) return "";
  const line = (cells: string[]) => "| " + [...cells, ...Array(width - cells.length).fill("")].join(" | ") + " |";
  return [line(rows[0]), line(Array(width).fill("---")), ...rows.slice(1).map(line)].join("\n");
}
