import { isRecord } from "../util/json";

/** The local-storage key of the print settings (outside the preferences' "quillbook." prefix). */
export const PRINT_SETTINGS_KEY = "print.settings";

/** Smallest and largest sheet margin, in millimetres. */
export const PRINT_MARGIN_MIN_MM = 8;
export const PRINT_MARGIN_MAX_MM = 30;

/** The stored print settings: one record for the whole application. */
export interface PrintSettings {
  /** Sheet margin in millimetres, 8..30. Defaults to 15. */
  margin: number;
  /** Header line with the title. Defaults to true. */
  header: boolean;
  /** Page number at the header's right. Defaults to true. */
  pageNumber: boolean;
  /** Footer line. Defaults to true. */
  footer: boolean;
  /** Template of the header's text. Defaults to "{title}". */
  headerText: string;
  /** Template of the footer's text. Defaults to "Quillbook". */
  footerText: string;
  /** Template of the page number. Defaults to "第 {page} 页 / 共 {pages} 页". */
  pageNumberFormat: string;
}

/** The defaults of every field. */
export const defaultPrintSettings: Readonly<PrintSettings> = Object.freeze({
  margin: 15,
  header: true,
  pageNumber: true,
  footer: true,
  headerText: "{title}",
  footerText: "Quillbook",
  pageNumberFormat: "第 {page} 页 / 共 {pages} 页",
});

/** The storage the settings live in; the page's local storage unless given. */
export type SettingsStorage = Pick<Storage, "getItem" | "setItem">;

function pageStorage(): SettingsStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** Each stored field by its rule; whatever fails its rule reads as its default. */
export function readPrintSettings(stored: unknown): PrintSettings {
  const out: PrintSettings = { ...defaultPrintSettings };
  if (!isRecord(stored)) return out;
  const s = stored;
  if (typeof s.margin === "number" && Number.isFinite(s.margin)) {
    out.margin = Math.min(PRINT_MARGIN_MAX_MM, Math.max(PRINT_MARGIN_MIN_MM, s.margin));
  }
  out.header = s.header !== false;
  out.pageNumber = s.pageNumber !== false;
  out.footer = s.footer !== false;
  if (typeof s.headerText === "string") out.headerText = s.headerText;
  if (typeof s.footerText === "string") out.footerText = s.footerText;
  if (typeof s.pageNumberFormat === "string") out.pageNumberFormat = s.pageNumberFormat;
  return out;
}

/** A fresh record from storage: the defaults when nothing readable is stored. */
export function loadPrintSettings(storage: SettingsStorage | null = pageStorage()): PrintSettings {
  let text: string | null = null;
  try {
    text = storage?.getItem(PRINT_SETTINGS_KEY) ?? null;
  } catch {
    text = null;
  }
  if (!text) return { ...defaultPrintSettings };
  try {
    return readPrintSettings(JSON.parse(text));
  } catch {
    return { ...defaultPrintSettings };
  }
}

/** Stores `settings` as JSON; a storage that refuses is ignored. */
export function savePrintSettings(settings: PrintSettings, storage: SettingsStorage | null = pageStorage()): void {
  try {
    storage?.setItem(PRINT_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // A full or refused storage only loses the settings, never the print.
  }
}

/** The values a template may name. */
export interface PrintTemplateValues {
  title?: string;
  date?: string;
  page?: number | string;
  pages?: number | string;
  [name: string]: string | number | undefined;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** `template` with every `{name}` replaced by its value; an unknown name becomes "". */
export function fillPrintTemplate(template: string, values: PrintTemplateValues): string {
  return template.replace(PLACEHOLDER, (_, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(values, name) ? values[name] : undefined;
    return value === undefined ? "" : String(value);
  });
}

/** A local date as YYYY-MM-DD. */
export function printDate(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}
