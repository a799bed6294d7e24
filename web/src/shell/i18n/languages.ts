/// One interface language: its id, the name it shows in menus (its own name)
/// and the short form that the status bar shows.
export interface UiLanguage {
  readonly id: LanguageId;
  readonly label: string;
  readonly short: string;
}

/// The ids of the interface languages.
export type LanguageId = "zh-CN" | "en" | "de" | "fr";

/// The interface languages, in menu order.
export const LANGUAGES: readonly UiLanguage[] = [
  { id: "zh-CN", label: "中文", short: "中文" },
  { id: "en", label: "English", short: "EN" },
  { id: "de", label: "Deutsch", short: "DE" },
  { id: "fr", label: "Français", short: "FR" },
];

/// The language the page starts in and falls back to: "zh-CN".
export const DEFAULT_LANGUAGE: LanguageId = "zh-CN";

/// Whether `id` is one of the four language ids (exact match: "en-US" is not).
export function isUiLanguage(id: unknown): id is LanguageId {
  return LANGUAGES.some((lang) => lang.id === id);
}

/// The language stored under "quillbook.lang" in `storage`, or null when it is
/// absent, unreadable or not one of the four ids. For the capture prompt
/// window, which has no Platform and reads local storage itself.
export function storedUiLanguage(storage: Pick<Storage, "getItem"> | null | undefined): LanguageId | null {
  let value: string | null = null;
  try {
    value = storage ? storage.getItem("quillbook.lang") : null;
  } catch {
    // A storage that refuses to be read (privacy settings) counts as no value.
    return null;
  }
  return isUiLanguage(value) ? value : null;
}
