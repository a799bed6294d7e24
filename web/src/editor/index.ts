export { EditorHost, cursorOf, type EditorHostOptions } from "./editor-host";
export { docText } from "./doc-text";
export { SEARCH_PHRASES, type SearchPhrases, type SearchPhraseKey } from "./search-phrases";
export { editorTheme, editorHighlightStyle } from "./theme";
export { languageNameForFile, languageForFile, fenceLanguage, markdownSupport, loadMarkdownSupport } from "./languages";
export { WrapHyphenOverlay, groupRows, splitsWord, type HyphenMark } from "./wrap-hyphen";
export { visualViewportScroll, scrollIntoBand, KEYBOARD_MARGIN_PX } from "./viewport-scroll";
export {
  clampNumber,
  clampedRange,
  insertAtSelection,
  replaceLinesSpec,
  rangesSelection,
  minimalChange,
} from "./edits";
export type {
  EditorHooks,
  EditorCursor,
  EditorContextMenuInfo,
  EditorLineInfo,
  EditorLineOffset,
  SetValueOptions,
  TextChange,
} from "./types";
