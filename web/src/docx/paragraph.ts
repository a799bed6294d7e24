import type { CellAlign, ListInfo } from "./blocks";
import type { Run } from "./runs";
import { xmlString, type XmlOut } from "./xml-out";

/** Width of the page between its margins, which every table fills (twips). */
export const USABLE_WIDTH = 9600;

/** One external hyperlink of the document part. */
export interface Relationship {
  id: string;
  target: string;
}

/** First number of the hyperlink relationship ids ("rIdL100"); lower ids belong to the package. */
const FIRST_LINK_ID = 100;

/** The hyperlink relationships of one document: one per distinct target, numbered in order of use. */
export class Relationships {
  readonly list: Relationship[] = [];
  private readonly byTarget = new Map<string, string>();

  /** The id of `target`'s relationship, added when it is new. */
  idFor(target: string): string {
    let id = this.byTarget.get(target);
    if (id === undefined) {
      id = `rIdL${FIRST_LINK_ID + this.list.length}`;
      this.byTarget.set(target, id);
      this.list.push({ id, target });
    }
    return id;
  }
}

// Characters XML 1.0 does not allow (tab, LF and CR are allowed), U+FFFE and U+FFFF among them.
const NOT_IN_XML = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g;
const XML_SPECIAL = /[&<>"']/g;
const ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };

/** Text as XML character data: characters XML cannot hold dropped, the five specials as entities. */
export function xmlText(s: string): string {
  return s.replace(NOT_IN_XML, "").replace(XML_SPECIAL, (c) => ENTITIES[c]);
}

function textElement(text: string): string {
  return `<w:t xml:space="preserve">${xmlText(text)}</w:t>`;
}

function runProperties(run: Run): string {
  const s = run.style;
  let p = "";
  if (s.code) p += '<w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:eastAsia="等线"/>';
  else if (s.math) p += '<w:rFonts w:ascii="Cambria Math" w:hAnsi="Cambria Math"/>';
  if (s.bold) p += "<w:b/><w:bCs/>";
  if (s.italic || s.math) p += "<w:i/><w:iCs/>";
  if (s.strike) p += "<w:strike/>";
  if (s.muted) p += '<w:color w:val="6E7781"/>';
  if (s.code) p += '<w:sz w:val="19"/><w:szCs w:val="19"/><w:shd w:val="clear" w:color="auto" w:fill="EFF1F3"/>';
  return p === "" ? "" : `<w:rPr>${p}</w:rPr>`;
}

/** One `w:r`: its properties, then its text with a `w:br` at each LF. */
export function runXml(run: Run): string {
  const pieces = run.text.split("\n");
  let xml = `<w:r>${runProperties(run)}${textElement(pieces[0])}`;
  for (let i = 1; i < pieces.length; i++) xml += `<w:br/>${textElement(pieces[i])}`;
  return xml + "</w:r>";
}

/** The runs of a paragraph; each stretch of runs with one link target is one `w:hyperlink`. */
export function runsXml(runs: readonly Run[], relationships: Relationships): string {
  let xml = "";
  for (let i = 0; i < runs.length; ) {
    const link = runs[i].style.link;
    if (link === null) {
      xml += runXml(runs[i++]);
      continue;
    }
    xml += `<w:hyperlink r:id="${relationships.idFor(link)}" w:history="1">`;
    while (i < runs.length && runs[i].style.link === link) xml += runXml(runs[i++]);
    xml += "</w:hyperlink>";
  }
  return xml;
}

export interface ParagraphOptions {
  styleId?: string;
  quote?: boolean;
  list?: ListInfo | null;
  /** No space before and after (table cells). */
  tight?: boolean;
  align?: CellAlign | null;
}

/** Indent of list level `level` (twips): the text position of its numbering. */
export function listIndent(level: number): number {
  return 420 * (level + 1);
}

/** One `w:p` of runs. */
export function paragraphXml(runs: readonly Run[], options: ParagraphOptions, relationships: Relationships): string {
  const { styleId, quote, list, tight, align } = options;
  let p = "";
  // A paragraph has one style; a styled one (heading, table text) is never in a quote.
  if (styleId) p += `<w:pStyle w:val="${styleId}"/>`;
  else if (quote) p += '<w:pStyle w:val="Quote"/>';
  if (list?.first) {
    const numId = list.numId ?? (list.ordered ? 2 : 1);
    p += `<w:numPr><w:ilvl w:val="${list.level}"/><w:numId w:val="${numId}"/></w:numPr>`;
  }
  if (tight) p += '<w:spacing w:before="0" w:after="0"/>';
  if (list && !list.first) p += `<w:ind w:left="${listIndent(list.level)}"/>`;
  if (align) p += `<w:jc w:val="${align}"/>`;
  return `<w:p>${p === "" ? "" : `<w:pPr>${p}</w:pPr>`}${runsXml(runs, relationships)}</w:p>`;
}

function codeLineXml(line: string): string {
  return `<w:p><w:pPr><w:pStyle w:val="Code"/></w:pPr><w:r>${textElement(line === "" ? " " : line)}</w:r></w:p>`;
}

export function writeCode(out: XmlOut, text: string): void {
  let from = 0;
  for (;;) {
    const lf = text.indexOf("\n", from);
    out.push(codeLineXml(lf < 0 ? text.slice(from) : text.slice(from, lf)));
    if (lf < 0) return;
    from = lf + 1;
  }
}

/** A code block: one "Code" paragraph per line. */
export function codeXml(text: string): string {
  return xmlString((out) => writeCode(out, text));
}

/** Table properties shared by Markdown tables and diagrams; `fixed` for diagrams. */
export function tablePropertiesXml(fixed: boolean): string {
  const border = (side: string) => `<w:${side} w:val="single" w:sz="4" w:space="0" w:color="BFBFBF"/>`;
  const margin = (side: string, w: number) => `<w:${side} w:w="${w}" w:type="dxa"/>`;
  return (
    '<w:tblPr><w:tblW w:w="5000" w:type="pct"/>' +
    `<w:tblBorders>${["top", "left", "bottom", "right", "insideH", "insideV"].map(border).join("")}</w:tblBorders>` +
    (fixed ? '<w:tblLayout w:type="fixed"/>' : "") +
    `<w:tblCellMar>${margin("top", 60)}${margin("left", 100)}${margin("bottom", 60)}${margin("right", 100)}</w:tblCellMar>` +
    "</w:tblPr>"
  );
}

/** The grid of columns of the given widths (twips). */
export function tableGridXml(widths: readonly number[]): string {
  return `<w:tblGrid>${widths.map((w) => `<w:gridCol w:w="${w}"/>`).join("")}</w:tblGrid>`;
}

/** The small paragraph after a table, so that two tables never join. */
export const SPACER_PARAGRAPH = '<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="120" w:lineRule="auto"/></w:pPr></w:p>';
