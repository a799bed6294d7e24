export { exportDocx, docxTitle, docxSaveName, DOCX_MIME, type DocxExport, type DocxHost } from "./export";
export { markdownToDocx, plainTextToDocx, type DocxResult } from "./convert";
export { collectDocxBlocks, type DocxBlock, type ListInfo, type TableCell, type CellAlign, type CollectedBlocks } from "./blocks";
export { collectRuns, mergeRuns, imagePlaceholder, type Run, type RunStyle, type CollectedRuns } from "./runs";
export {
  xmlText,
  runXml,
  runsXml,
  paragraphXml,
  codeXml,
  listIndent,
  Relationships,
  USABLE_WIDTH,
  type Relationship,
  type ParagraphOptions,
} from "./paragraph";
export { tableXml, bodyXml, writeBody } from "./body";
export { wireWeight, wireColumnWidths, wireTableXml, wireCellXml, wireframeXml, WIRE_MIN_COLUMN, WIRE_MAX_DEPTH } from "./wire";
export { parseWireDiagram, isWireFence, type WireframeSpec, type WireNode } from "./wire-seam";
export {
  buildDocx,
  contentTypesXml,
  rootRelsXml,
  documentXml,
  stylesXml,
  numberingXml,
  numberingOverrides,
  documentRelsXml,
  coreXml,
  appXml,
  footerXml,
  w3cdtf,
  HEADING_STYLES,
  DECLARATION,
  type DocxOptions,
  type NumberingOverride,
} from "./package";
export { buildZip, crc32, crc32Update, dosDateTime, type ZipEntry } from "./zip";
export { XmlChunks, XmlString, xmlString, type XmlOut } from "./xml-out";
