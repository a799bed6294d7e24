export { importPdfBytes, importedName } from "./import";
export {
  pdfToMarkdown,
  loadPdfDocument,
  setPdfReaderPaths,
  PAGE_READER_PATHS,
  type PdfImportResult,
  type PdfReaderPaths,
  type PdfSource,
} from "./reader";
export {
  stripRunningHeaders,
  pdfBodySize,
  pdfMedianGap,
  headingLevel,
  pdfLinesToBlocks,
  joinParagraphLines,
  type PdfBlock,
} from "./blocks";
export { escapeMarkdownLine, pdfBlocksToMarkdown } from "./markdown";
export {
  pdfTextItems,
  groupPdfLines,
  needsSpace,
  isCjkChar,
  DEFAULT_TEXT_SIZE,
  type PdfTextItem,
  type PdfLine,
  type PdfRawItem,
} from "./lines";
