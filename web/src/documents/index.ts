export {
  ENCODINGS,
  decodeAs,
  decodeFile,
  detectEncoding,
  encodeText,
  encodeUtf16,
  encodingLabel,
  isEncodingId,
  type DecodedText,
  type EncodedText,
  type EncodingId,
} from "./encoding";
export { readFileText, type FileText, type Loss } from "./file-text";
export { EOLS, applyEol, detectEol, eolLabel, normalizeEol, type Eol } from "./encoding-eol";
export {
  decodeGb18030,
  decodeGb18030Bytes,
  encodeGb18030,
  encodeGb18030Text,
  gb18030FourBytes,
  type Gb18030Decoded,
} from "./gb18030";
export { loadGb18030Table, type Gb18030Table } from "./gb18030-table";
export { baseName, fileExtension, modeFromFileName, defaultViewMode, suggestedSaveName, cleanFileName } from "./document-names";
export { MARKDOWN_HINTS, looksLikeMarkdown, guessMode } from "./document-mode";
export { isDirty, canSaveSilently, moveItem } from "./document-record";
export { editorScrollTop, type DocumentEditor, type DocumentHost } from "./document-host";
export {
  activate,
  activeDoc,
  addDocument,
  createDocument,
  defaultEol,
  findDoc,
  getDocumentText,
  insertText,
  moveDoc,
  newFile,
  nextDocId,
  onTextChange,
  resolveDoc,
  setDocumentText,
  setEncoding,
  setEol,
  setLanguage,
  syncAutoMode,
  toggleMode,
  CURSOR_NEEDS_ACTIVE,
  NO_ACTIVE_DOCUMENT,
} from "./document-app";
