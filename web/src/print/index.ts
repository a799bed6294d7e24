export {
  defaultPrintSettings, fillPrintTemplate, loadPrintSettings, printDate, readPrintSettings, savePrintSettings,
  PRINT_MARGIN_MAX_MM, PRINT_MARGIN_MIN_MM, PRINT_SETTINGS_KEY,
  type PrintSettings, type PrintTemplateValues, type SettingsStorage,
} from "./settings";
export { parsePageRange, type PageRangeChoice } from "./page-range";
export {
  paragraphCutPosition, splitList, splitParagraph, splitPrintBlock,
  CODE_PIECE_CHARS, CODE_PIECE_LINES, PARAGRAPH_PIECE_CHARS, TABLE_PIECE_ROWS,
} from "./split";
export { cutPrintBlock, recutPrintBlock, type FitTest } from "./recut";
export { safeCut, splitsSurrogatePair } from "./cut-text";
export { createPrintSheet, sheetBodyHeight, sheetElements, type PrintSheet } from "./sheet";
export { paginatePrintHost, type PrintLayoutContext } from "./paginate";
export { preparePrint, printHost, printHtml, printRenderOptions, PRINT_HOST_ID, PRINT_MEASURING_CLASS, type PrepareOptions } from "./prepare";
export { closePrintPreview, isPrintPreviewOpen, openPrintPreview, previewZoom, A4_WIDTH_PX, type PrintPreviewOptions } from "./preview";
export {
  exportPdf, layOutForPrintEvent, withPrintHost, preparePrintFor, printDocument, printViaBestRoute, proposedPdfName, resetPrintFlows,
  COLOURING_WAIT_MS, EXPORT_FAILED_WARNING, FONT_WAIT_MS, type PrintFlowHost,
} from "./flows";
