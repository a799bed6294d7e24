import { de } from "./de";
import { en } from "./en";
import { fr } from "./fr";
import { DEFAULT_LANGUAGE, type LanguageId } from "./languages";
import type { TextTable } from "./table";
import { zhCN } from "./zh-CN";

/// Values for the placeholders of a text, by name. A missing or null value
/// leaves its placeholder as it is.
export type TextVars = Readonly<Record<string, unknown>>;

/// Turn a table of families into one map from dotted key to text. A map, not an
/// object, so that keys such as "constructor" are not found on a prototype.
export function flattenTable(table: TextTable): ReadonlyMap<string, string> {
  const flat = new Map<string, string>();
  for (const [family, texts] of Object.entries(table)) {
    for (const [rest, text] of Object.entries(texts as Record<string, string>)) flat.set(`${family}.${rest}`, text);
  }
  return flat;
}

/// The four tables, flattened once when the module loads.
export const TEXT_TABLES: Readonly<Record<LanguageId, ReadonlyMap<string, string>>> = {
  "zh-CN": flattenTable(zhCN),
  en: flattenTable(en),
  de: flattenTable(de),
  fr: flattenTable(fr),
};

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

let current: LanguageId = DEFAULT_LANGUAGE;

/// The current interface language. "zh-CN" until `setUiLanguage` is called.
export function uiLanguage(): LanguageId {
  return current;
}

/// Make `id` the current language and the `lang` attribute of the page's root
/// element. The id is not checked here: callers pass only ids that
/// `isUiLanguage` accepts.
export function setUiLanguage(id: LanguageId): void {
  current = id;
  if (typeof document !== "undefined") document.documentElement.lang = id;
}

/// Fill the placeholders of `text` from `vars`; a placeholder without a value
/// (missing or null) stays as written, braces included.
export function fillPlaceholders(text: string, vars: TextVars): string {
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(vars, name) ? vars[name] : undefined;
    return value === undefined || value === null ? whole : String(value);
  });
}

/// The text of `key` in the current language, with its placeholders filled
/// from `vars` when given. A key that the table lacks comes back unchanged,
/// with no fall-back to another language: menus rely on this to show file
/// names and language names, which are not keys.
export function translate(key: string, vars?: TextVars): string {
  const text = TEXT_TABLES[current]?.get(key);
  if (text === undefined) return key;
  return vars ? fillPlaceholders(text, vars) : text;
}
