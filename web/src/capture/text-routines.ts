import { toLf, trimPage, trimPageStart } from "./text";

const NBSP = /\u00a0/g;
const SPACE = 0x20;
const TAB = 0x09;
const HASH = 0x23;
const LF = 0x0a;

// Each pattern here runs only on a text it can change: most texts of a page have no
// non-breaking space, no double blank, no line break and no leading or trailing blank, and a
// pattern costs the web view several times what a plain search does.

/** Non-breaking spaces as spaces. */
export function nbspAsSpace(text: string): string {
  return text.includes("\u00a0") ? text.replace(NBSP, " ") : text;
}

function blankRunsAsSpace(text: string): string {
  return text.includes("  ") || text.includes("\t") ? text.replace(/[ \t]+/g, " ") : text;
}

/** Non-breaking spaces as spaces, every run of spaces, tabs and line breaks as one space, trimmed. */
export function collapseInline(text: string): string {
  const flat = nbspAsSpace(text);
  const collapsed =
    flat.includes("  ") || flat.includes("\t") || flat.includes("\n") || flat.includes("\r") ? flat.replace(/[ \t\r\n]+/g, " ") : flat;
  return trimPage(collapsed);
}

/** One paragraph: runs of blanks collapsed on each line, hard breaks (two trailing spaces) kept. */
export function tidyParagraph(text: string): string {
  const flat = nbspAsSpace(text);
  // One line: a hard break at its end goes with the rest of its trailing blanks.
  if (!flat.includes("\n")) return trimPage(blankRunsAsSpace(flat));
  const lines = flat.split("\n");
  for (let i = 0; i < lines.length; i++) lines[i] = tidyParagraphLine(lines[i]);
  return trimPage(lines.join("\n").replace(/\n{3,}/g, "\n\n"));
}

function tidyParagraphLine(line: string): string {
  const n = line.length;
  if (n === 0) return line;
  const last = line.charCodeAt(n - 1);
  const hard = last === SPACE && n >= 2 && line.charCodeAt(n - 2) === SPACE;
  let tidy = last === SPACE || last === TAB ? line.replace(/[ \t]+$/, "") : line;
  tidy = trimPageStart(blankRunsAsSpace(tidy));
  return hard ? tidy + "  " : tidy;
}

/** LF line ends, trailing blanks as a hard break (two or more) or nothing (one), at most one empty line in a row. */
export function tidyMarkdown(text: string): string {
  return tidyLines(toLf(text).split("\n"));
}

/** `tidyMarkdown` of `lines` joined with LF; each line holds no LF. The lines are changed in place. */
function tidyLines(lines: string[]): string {
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const last = line.charCodeAt(line.length - 1);
    if (last === SPACE || last === TAB) lines[i] = line.replace(/[ \t]+$/, (run) => (run.length >= 2 ? "  " : ""));
  }
  return trimLineBreaks(lines.join("\n").replace(/\n{3,}/g, "\n\n"));
}

/** Without LFs at both ends. */
function trimLineBreaks(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && text.charCodeAt(start) === LF) start++;
  while (end > start && text.charCodeAt(end - 1) === LF) end--;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/** A cell of a pipe table: pipes escaped, line breaks as "<br>", trimmed. */
export function escapeTableCell(text: string): string {
  const escaped = text.includes("|") ? text.replace(/\|/g, "\\|") : text;
  return trimPage(escaped.includes("\n") ? escaped.replace(/\r?\n/g, "<br>") : escaped);
}

/** A backtick fence longer than any run of three or more backticks in `text`; at least three. */
export function codeFenceFor(text: string): string {
  let longest = 0;
  for (const run of text.match(/`{3,}/g) ?? []) longest = Math.max(longest, run.length);
  return "`".repeat(Math.max(3, longest + 1));
}

const FENCE_LINE = /^[\p{White_Space}\uFEFF]*(```|~~~)/u;
const HEADING_WITHOUT_GAP = /^(#{1,6})([^#\p{White_Space}])/u;

/** LF line ends, "#Title" as "# Title" outside code fences, then `tidyMarkdown`. */
export function normalizeMarkdownText(text: string): string {
  let inFence = false;
  const lines = toLf(text).split("\n");
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if ((line.includes("```") || line.includes("~~~")) && FENCE_LINE.test(line)) {
      inFence = !inFence;
    } else if (!inFence && line.charCodeAt(0) === HASH) {
      lines[i] = line.replace(HEADING_WITHOUT_GAP, "$1 $2");
    }
  }
  // The lines as `tidyMarkdown` would split them again: the text is not joined twice.
  return tidyLines(lines);
}

/** The largest number of cells in a row; 0 for no rows. */
export function widestRow(rows: readonly (readonly string[])[]): number {
  // A loop, not `Math.max(...)`: a spread of some 200,000 rows overflows the stack.
  let width = 0;
  for (const row of rows) if (row.length > width) width = row.length;
  return width;
}

/** Rows as a pipe table: the first row is the header; shorter rows are padded. */
export function pipeTable(rows: string[][]): string {
  const width = widestRow(rows);
  if (width === 0) return "";
  const line = (cells: string[]) => "| " + [...cells, ...Array(width - cells.length).fill("")].join(" | ") + " |";
  return [line(rows[0]), line(Array(width).fill("---")), ...rows.slice(1).map(line)].join("\n");
}
