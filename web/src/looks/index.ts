import "./looks.css";

export {
  LATIN_FONTS, CJK_FONTS, WENKAI_FAMILY, WENKAI_FONT_URL, WENKAI_LOCAL_NAMES, PREVIEW_CJK_ALIAS, PRINT_CJK_ALIAS, CJK_UNICODE_RANGE, PREVIEW_CJK_STYLE_ID,
  ZOOM_BASE_PX, latinFont, cjkFont, editorFontStack, cjkFaceRules, printCjkFaceRules, applyPreviewCjkFont, declareWenkaiFace, clampFontSize,
  zoomPercent, type FontEntry,
} from "./fonts";
export { resolveTheme, applyTheme, setTheme, toggleTheme, systemSchemeChanged } from "./themes";
export {
  applyEditorPrefs, persistEditorPrefs, setFont, setCjkFont, toggleWordWrap, setFontSize, zoomIn, zoomOut, resetZoom,
} from "./editor-prefs";
export {
  loadBackgroundImage, storeBackgroundImage, deleteBackgroundImage, downscaleBackground, applyBackgroundScrim,
  setBackgroundImage, applyBackground, restoreBackground, chooseBackground, pickBackground, clearBackground,
  setBackgroundDim, setBackgroundFit, scrimColor, backgroundSize, ASSET_DB_NAME, BACKGROUND_MAX_SIDE,
  IMAGE_DECODE_FAILED, IMAGE_NO_SIZE, CANVAS_UNAVAILABLE, IMAGE_ENCODE_FAILED, IDB_OPEN_FAILED, IDB_REQUEST_FAILED,
} from "./background";
export { showBackgroundDialog, type BackgroundDialogOptions, type BackgroundView } from "./background-dialog";
export type { LooksHost, LooksEditor } from "./host";
