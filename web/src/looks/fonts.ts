import { EDITOR_FONT_SIZE_MAX, EDITOR_FONT_SIZE_MIN } from "../shell/prefs";

/** One font choice of the View menu: its id, its label's text key and its CSS families. */
export interface FontEntry {
  readonly id: string;
  readonly labelKey: string;
  readonly families: readonly string[];
  /** A face served from the page's own files instead of the system's fonts. */
  readonly file?: string;
}

/** The family name under which the page declares its own LXGW WenKai face. */
export const WENKAI_FAMILY = "LXGW WenKai";
/**
 * The names under which a system may have the very same face installed (Debian's
 * fonts-lxgw-wenkai, which the built-in file is made from): full name and PostScript name.
 */
export const WENKAI_LOCAL_NAMES = ["LXGW WenKai", "LXGWWenKai-Regular"] as const;
/** The LXGW WenKai regular face, built into the program (WOFF2). */
export const WENKAI_FONT_URL = "./fonts/LXGWWenKai-Regular.woff2";

/** The code fonts, in menu order. */
export const LATIN_FONTS: readonly FontEntry[] = [
  { id: "system", labelKey: "font.system", families: ["ui-monospace", "SFMono-Regular", "'Cascadia Mono'", "Menlo", "Consolas"] },
  { id: "cascadia", labelKey: "font.cascadia", families: ["'Cascadia Mono'", "'Segoe UI Mono'", "Consolas"] },
  { id: "consolas", labelKey: "font.consolas", families: ["Consolas", "'Courier New'"] },
  { id: "menlo", labelKey: "font.menlo", families: ["Menlo", "Monaco", "'Courier New'"] },
  { id: "courier", labelKey: "font.courier", families: ["'Courier New'", "Courier"] },
];

/** The Chinese fonts, in menu order. */
export const CJK_FONTS: readonly FontEntry[] = [
  { id: "default", labelKey: "cjk.default", families: [] },
  { id: "wenkai", labelKey: "cjk.wenkai", families: [`'${WENKAI_FAMILY}'`], file: WENKAI_FONT_URL },
  {
    id: "sans",
    labelKey: "cjk.sans",
    families: ["'Microsoft YaHei UI'", "'Microsoft YaHei'", "'PingFang SC'", "'Noto Sans CJK SC'", "'Source Han Sans SC'", "'HarmonyOS Sans SC'"],
  },
  { id: "song", labelKey: "cjk.song", families: ["'SimSun'", "'Songti SC'", "'Noto Serif CJK SC'", "'Source Han Serif SC'", "serif"] },
  { id: "hei", labelKey: "cjk.hei", families: ["'SimHei'", "'Heiti SC'", "'Noto Sans CJK SC'"] },
  { id: "kai", labelKey: "cjk.kai", families: ["'KaiTi'", "'Kaiti SC'", "'STKaiti'", "serif"] },
  { id: "fangsong", labelKey: "cjk.fangsong", families: ["'FangSong'", "'STFangsong'", "serif"] },
];

/** The alias that the preview's font list names for its Chinese text. */
export const PREVIEW_CJK_ALIAS = "quillbook-preview-cjk";
/**
 * The alias that the sheets' font list names for their Chinese text: the preview's Chinese
 * font again, but a built-in face comes from its file alone. Matched through local(), the web
 * view makes the face anew for every font size, and the PDF then carries it once per size,
 * each copy cut from the whole face: a fifth of the time of a long PDF.
 */
export const PRINT_CJK_ALIAS = "quillbook-print-cjk";
/** The ranges the preview's Chinese alias covers: only Chinese text takes the Chinese font. */
export const CJK_UNICODE_RANGE = "U+2E80-2EFF, U+3000-303F, U+3400-4DBF, U+4E00-9FFF, U+F900-FAFF, U+FE30-FE4F, U+FF00-FFEF";
/** The id of the style element holding the alias's rules. */
export const PREVIEW_CJK_STYLE_ID = "preview-cjk-face";
/** The id of the style element that declares the page's own WenKai face. */
export const WENKAI_STYLE_ID = "wenkai-face";

const GENERIC_FAMILIES = new Set(["serif", "sans-serif", "monospace", "system-ui"]);

/** The code font of `id`; an unknown id is the first one. */
export function latinFont(id: string): FontEntry {
  return LATIN_FONTS.find((f) => f.id === id) ?? LATIN_FONTS[0]!;
}

/** The Chinese font of `id`; an unknown id is the first one ("default", which names none). */
export function cjkFont(id: string): FontEntry {
  return CJK_FONTS.find((f) => f.id === id) ?? CJK_FONTS[0]!;
}

/** The editor's family list: the code font, then the Chinese font when it names any, then monospace. */
export function editorFontStack(latinId: string, cjkId: string): string {
  return [...latinFont(latinId).families, ...cjkFont(cjkId).families, "monospace"].join(", ");
}

/**
 * The sources of a face served from the page's files: the system's installed copy of the same
 * face first, which costs nothing to load, then the built-in file, which the web view must
 * decode on its main thread (a third of a second for WenKai's seven megabytes).
 */
function fileSources(url: string, localNames: readonly string[]): string {
  return [...localNames.map((name) => `local(${cssString(name)})`), `url(${cssString(url)}) format("woff2")`].join(", ");
}

/** A family name as written in a rule, without its quotes. */
function bareFamily(family: string): string {
  return family.trim().replace(/^(['"])(.*)\1$/, "$2");
}

function cssString(text: string): string {
  return `"${text.replace(/["\\]/g, "\\$&")}"`;
}

/**
 * The @font-face rules of the preview's Chinese alias for a Chinese font: its own file when
 * it has one, else each named family as a local font (generic names skipped); none for
 * "default". Each covers only the Chinese ranges.
 */
export function cjkFaceRules(cjkId: string, resolveUrl: (file: string) => string = (f) => f): string {
  return aliasRules(PREVIEW_CJK_ALIAS, cjkId, resolveUrl, WENKAI_LOCAL_NAMES);
}

/** The same rules for the sheets' alias, whose built-in face names only its file. */
export function printCjkFaceRules(cjkId: string, resolveUrl: (file: string) => string = (f) => f): string {
  return aliasRules(PRINT_CJK_ALIAS, cjkId, resolveUrl, []);
}

function aliasRules(alias: string, cjkId: string, resolveUrl: (file: string) => string, localNames: readonly string[]): string {
  const entry = cjkFont(cjkId);
  const face = (src: string, weight = "") =>
    `@font-face { font-family: ${cssString(alias)}; src: ${src};${weight} unicode-range: ${CJK_UNICODE_RANGE}; }`;
  if (entry.file) return face(fileSources(resolveUrl(entry.file), localNames), " font-weight: 400;");
  return entry.families
    .map(bareFamily)
    .filter((family) => !GENERIC_FAMILIES.has(family.toLowerCase()))
    .map((family) => face(`local(${cssString(family)})`))
    .join("\n");
}

/** A page file's address, from the page's own. */
function pageUrl(file: string): string {
  return typeof document === "undefined" ? file : new URL(file, document.baseURI).href;
}

/**
 * Writes the Chinese alias rules of the preview and of the sheets for a Chinese font into the
 * page head (style element "preview-cjk-face", made on first use; removed for a font that
 * names none) and answers the rule text.
 */
export function applyPreviewCjkFont(cjkId: string, doc: Document = document): string {
  const preview = cjkFaceRules(cjkId, pageUrl);
  const rules = preview && `${preview}\n${printCjkFaceRules(cjkId, pageUrl)}`;
  let style = doc.getElementById(PREVIEW_CJK_STYLE_ID);
  if (!rules) {
    style?.remove();
    return "";
  }
  if (!style) {
    style = doc.createElement("style");
    style.id = PREVIEW_CJK_STYLE_ID;
    doc.head.append(style);
  }
  if (style.textContent !== rules) style.textContent = rules;
  return rules;
}

/**
 * Declares the page's own WenKai face under its family name, once. It covers only the
 * Chinese ranges: the code fonts of the table are rarely installed here, and Latin text
 * would otherwise be drawn in WenKai's proportional letters instead of falling through to
 * monospace.
 */
export function declareWenkaiFace(doc: Document = document): void {
  if (doc.getElementById(WENKAI_STYLE_ID)) return;
  const style = doc.createElement("style");
  style.id = WENKAI_STYLE_ID;
  style.textContent =
    `@font-face { font-family: ${cssString(WENKAI_FAMILY)}; src: ${fileSources(pageUrl(WENKAI_FONT_URL), WENKAI_LOCAL_NAMES)}; ` +
    `font-weight: 400; font-display: swap; unicode-range: ${CJK_UNICODE_RANGE}; }`;
  doc.head.append(style);
}

/** A font size as the editor takes it: a whole number of pixels within 10..32. */
export function clampFontSize(n: number): number {
  const px = Math.round(n);
  if (Number.isNaN(px)) return 16;
  return Math.min(EDITOR_FONT_SIZE_MAX, Math.max(EDITOR_FONT_SIZE_MIN, px));
}

/** The editor font size at which the zoom is 100 %. */
export const ZOOM_BASE_PX = 16;

/** The zoom the status bar shows for a font size, in percent. */
export function zoomPercent(px: number): number {
  return Math.round((px / ZOOM_BASE_PX) * 100);
}
