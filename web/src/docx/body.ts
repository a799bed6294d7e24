import type { DocxBlock, TableCell } from "./blocks";
import {
  paragraphXml,
  type Relationships,
  SPACER_PARAGRAPH,
  tableGridXml,
  tablePropertiesXml,
  USABLE_WIDTH,
  writeCode,
} from "./paragraph";
import type { Run } from "./runs";
import { writeWireframe } from "./wire";
import { xmlString, type XmlOut } from "./xml-out";

const EMPTY_RUN: Run = { text: "", style: { link: null } };

function writeTable(out: XmlOut, table: { head: TableCell[]; rows: TableCell[][] }, relationships: Relationships): void {
  let columns = Math.max(1, table.head.length);
  for (const cells of table.rows) columns = Math.max(columns, cells.length);
  const width = Math.floor(USABLE_WIDTH / columns);
  out.push(`<w:tbl>${tablePropertiesXml(false)}${tableGridXml(new Array<number>(columns).fill(width))}`);
  const row = (cells: readonly TableCell[], head: boolean) => {
    let xml = head ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
    for (let i = 0; i < columns; i++) {
      const cell = cells[i];
      const shade = head ? '<w:shd w:val="clear" w:color="auto" w:fill="F2F2F2"/>' : "";
      const runs = cell && cell.runs.length > 0 ? cell.runs : [EMPTY_RUN];
      const align = cell?.align ?? (head ? "center" : null);
      xml += `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/>${shade}</w:tcPr>`;
      xml += paragraphXml(runs, { styleId: "TableText", tight: true, align }, relationships) + "</w:tc>";
    }
    out.push(xml + "</w:tr>");
  };
  if (table.head.length > 0) row(table.head, true);
  for (const cells of table.rows) row(cells, false);
  out.push("</w:tbl>" + SPACER_PARAGRAPH);
}

/** A Markdown table: equal columns across the usable width, the head row repeated on each page. */
export function tableXml(table: { head: TableCell[]; rows: TableCell[][] }, relationships: Relationships): string {
  return xmlString((out) => writeTable(out, table, relationships));
}

const RULE_PARAGRAPH =
  '<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="D0D7DE"/></w:pBdr>' +
  '<w:spacing w:before="120" w:after="120"/></w:pPr></w:p>';

/** Writes the body's content, block by block. */
export function writeBody(out: XmlOut, blocks: readonly DocxBlock[], relationships: Relationships): void {
  for (const block of blocks) {
    switch (block.kind) {
      case "heading": {
        const level = Math.min(6, Math.max(1, Math.trunc(block.level) || 1));
        out.push(paragraphXml(block.runs, { styleId: `Heading${level}` }, relationships));
        break;
      }
      case "paragraph":
        out.push(paragraphXml(block.runs, { list: block.list, quote: block.quote }, relationships));
        break;
      case "code":
        writeCode(out, block.text);
        break;
      case "table":
        writeTable(out, block, relationships);
        break;
      case "wire":
        writeWireframe(out, block.spec);
        break;
      case "hr":
        out.push(RULE_PARAGRAPH);
        break;
      case "math":
        // The formula as its source, in Cambria Math italics.
        out.push(paragraphXml([{ text: block.latex, style: { math: true, link: null } }], { align: "center" }, relationships));
        break;
    }
  }
}

/** The XML of the body's content. */
export function bodyXml(blocks: readonly DocxBlock[], relationships: Relationships): string {
  return xmlString((out) => writeBody(out, blocks, relationships));
}
