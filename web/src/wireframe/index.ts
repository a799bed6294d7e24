export {
  WIRE_FENCE_LANGS,
  WIRE_KINDS,
  WIRE_MAX_SIDE,
  WIRE_MAX_NODES,
  WIRE_MAX_DEPTH,
  isWireLanguage,
  wireNumber,
  unfenceWireText,
  parseWireframe,
  serializeWireframe,
  countWireNodes,
  roundTenth,
  type WireKind,
  type WireNode,
  type WireframeSpec,
} from "./model";
export { layoutWireframe, ROOT_PAD_PX, DEFAULT_GAP_PX, TITLE_BAND_PX, type WireBox } from "./layout";
export { displayWidth, codePointWidth, textPixelWidth, fitText } from "./measure";
export {
  WIRE_PALETTES,
  WIRE_SVG,
  WIRE_SVG_CACHE_SIZE,
  wirePaletteFor,
  renderWireframeSvg,
  clearWireframeSvgCache,
  cachedWireframeSvg,
  wireframeSvgCacheSize,
  escapeSvgText,
  svgNumber,
  type WirePalette,
  type WirePaletteName,
  type WireSvgOptions,
} from "./svg";
export { wireframeToAscii, ASCII_CELL_W, ASCII_CELL_H } from "./ascii";
export {
  renderWireframeFence,
  installWireframeFences,
  setWireframeRendering,
  wireframeRendering,
  setWireframeFailureLog,
  resetWireframeFailures,
  wireframeFence,
  WIRE_FALLBACK_MESSAGE,
  WIRE_LOG_SCOPE,
  WIRE_FAILURE_MEMORY,
  type WireFailureLog,
} from "./fence";
export { currentWirePalette } from "./page-palette";
export {
  wireframeEditorField,
  wireEditorRenderer,
  WireframeWidget,
  WIRE_PARSE_BUDGET_MS,
  type WireDrawing,
  type WireEditorRenderer,
} from "./editor-field";
export { WIRE_TEMPLATE, WIRE_PROMPT } from "./texts";
export {
  toggleWireframe,
  toggleWireframeEdit,
  applyWireframeEdit,
  openWireframeDialog,
  copyWirePrompt,
  wireframeToText,
  type WireframeHost,
} from "./commands";
export {
  VERTICAL_STROKES,
  BORDER_CHARS,
  VERTICALISH,
  HORIZONTALISH,
  DOUBLE_LINE,
  isBorderOnly,
  splitBoxRow,
  classifyBoxBlock,
  boxBlockToTable,
  type BoxRow,
  type BoxClassification,
} from "./box-rows";
export {
  buildBoxGrid,
  findBoxes,
  boxInside,
  cleanBoxLine,
  boxInnerLines,
  pickSplit,
  findVerticalSplit,
  findHorizontalSplit,
  boxBlockToWireframe,
  SPLIT_MAX_DEPTH,
  type BoxGrid,
  type FoundBox,
} from "./box-layout";
export {
  convertPastedBox,
  convertPastedText,
  convertClipboardBox,
  wireframePasteStep,
  convertAsciiBlock,
  splitAroundBox,
  boxBlockFits,
  BOX_MAX_LINES,
  BOX_MAX_COLUMNS,
  BOX_TOOL_ERRORS,
  type BoxConversion,
  type BoxConvertHost,
  type AsciiBlockResult,
} from "./box-convert";
export { wireframePlugin, wireframeTools, WIRE_TOOL_ERRORS } from "./plugin";
