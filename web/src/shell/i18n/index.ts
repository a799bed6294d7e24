export { LANGUAGES, DEFAULT_LANGUAGE, isUiLanguage, storedUiLanguage, type UiLanguage, type LanguageId } from "./languages";
export { translate, uiLanguage, setUiLanguage, fillPlaceholders, flattenTable, TEXT_TABLES, type TextVars } from "./translate";
export type { TextTable, TextKey } from "./table";
