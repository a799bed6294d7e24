export {
  AI_SOURCES,
  CLIPBOARD_MIN_CHARS_CHOICES,
  MARKDOWN_SIGNAL_WEIGHTS,
  PASSWORD_MANAGERS,
  captureSourceLabel,
  classifyCapture,
  hasMarkdownTable,
  isAiSourceLabel,
  isBelowMinChars,
  looksLikeCode,
  markdownSignals,
  sanitizeSourceName,
  suggestCaptureName,
  trimmedCharCount,
  type AiSource,
  type CaptureClassification,
  type CaptureKind,
  type MarkdownSignalName,
} from "./classify";
export {
  alignedColumnsToMarkdownTable,
  convertClipboardContent,
  looksLikeMarkdownLines,
  tsvToMarkdownTable,
  type ClipboardConversion,
  type ConversionReason,
} from "./convert";
export {
  BLOCK_TAGS,
  SKIPPED_TAGS,
  blockToMarkdown,
  blocksToMarkdown,
  htmlToMarkdown,
  inlineMarkdown,
  listItemToMarkdown,
  listToMarkdown,
  tableToMarkdown,
} from "./html";
export { codeFenceFor, collapseInline, escapeTableCell, normalizeMarkdownText, tidyMarkdown, tidyParagraph } from "./text-routines";
export {
  diagnosticsLines,
  handleClipboardWatch,
  openClipboardPayload,
  readClipboardAndOpen,
  readClipboardText,
  showClipboardDiagnostics,
  showPendingCapture,
  type CaptureApp,
} from "./flow";
export { CAPTURE_PROMPT_MS, showCapturePrompt, type CapturePromptOptions } from "./prompt";
export { clipboardPreview, PREVIEW_UNITS } from "./preview-line";
