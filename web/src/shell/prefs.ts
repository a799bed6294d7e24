import { parseStoredList } from "../util/json";
import { DEFAULT_LANGUAGE, isUiLanguage, type LanguageId } from "./i18n/languages";

// Every read distrusts the stored text: a value that is absent or fails its
// rule gives the key's default for this run, and nothing is written back, so a
// bad value stays stored until the user changes that setting.

/// Where preferences live: the Platform's `getPref` and `setPref`, which add
/// the "quillbook." prefix themselves.
export interface PrefStore {
  getPref(key: string): Promise<string | null>;
  setPref(key: string, value: string): Promise<void>;
}

/// The prefix of every preference item in local storage.
export const PREF_PREFIX = "quillbook.";

/// The privacy policy version that counts as consent.
export const PRIVACY_POLICY_VERSION = "2026-10-18";

/// The theme ids, in menu order.
export const THEME_IDS = ["auto", "pi", "light", "dark", "blue"] as const;
export type ThemeId = (typeof THEME_IDS)[number];

/// How the editor background image is fitted.
export const BG_FITS = ["cover", "contain", "tile"] as const;
export type BgFit = (typeof BG_FITS)[number];

/// The minimum capture lengths the user can pick, in characters.
export const CLIPBOARD_MIN_CHARS_CHOICES = [0, 10, 20, 30] as const;

/// Editor font size bounds in pixels.
export const EDITOR_FONT_SIZE_MIN = 10;
export const EDITOR_FONT_SIZE_MAX = 32;
/// Auto-save interval bounds in seconds.
export const AUTO_SAVE_INTERVAL_MIN = 5;
export const AUTO_SAVE_INTERVAL_MAX = 3600;
/// The darkest veil over the background image.
export const BG_DIM_MAX = 0.85;

/// An endpoint token: exactly 32 lower-case hexadecimal digits.
export const TOKEN_PATTERN = /^[0-9a-f]{32}$/;

// ---- pure read rules -------------------------------------------------------

/// "on" → true, "off" → false, anything else → `fallback`.
export function readOnOff(text: string | null, fallback: boolean): boolean {
  return text === "on" ? true : text === "off" ? false : fallback;
}

/// `text` when it is one of `choices`, else `fallback`.
export function readChoice<T extends string>(text: string | null, choices: readonly T[], fallback: T): T {
  return (choices as readonly string[]).includes(text ?? "") ? (text as T) : fallback;
}

/// A finite number above 0, rounded to a whole number and clamped to
/// `min`..`max`; anything else gives `fallback`.
export function readRoundedInRange(text: string | null, min: number, max: number, fallback: number): number {
  if (text === null || text.trim() === "") return fallback;
  const n = Number(text);
  if (!Number.isFinite(n) || n <= 0) return fallback;
  return Math.min(max, Math.max(min, Math.round(n)));
}

/// The background dim: a non-empty finite number of at least 0, capped at
/// 0.85; anything else gives 0.4.
export function readBgDim(text: string | null): number {
  if (text === null || text.trim() === "") return 0.4;
  const n = Number(text);
  if (!Number.isFinite(n) || n < 0) return 0.4;
  return Math.min(BG_DIM_MAX, n);
}

/// A JSON array of words; only its non-empty text entries are kept. Anything
/// that is not such an array gives the empty list.
export function readWordList(text: string | null): string[] {
  return parseStoredList(text).filter((w): w is string => typeof w === "string" && w !== "");
}

/// The minimum capture length: exactly "0", "10", "20" or "30"; anything else 20.
export function readClipboardMinChars(text: string | null): number {
  const n = CLIPBOARD_MIN_CHARS_CHOICES.find((c) => String(c) === text);
  return n ?? 20;
}

/// Whether `text` is a well-formed endpoint token.
export function isToken(text: string | null): text is string {
  return text !== null && TOKEN_PATTERN.test(text);
}

/// A new endpoint token: 16 bytes from the cryptographic random source, as 32
/// lower-case hexadecimal digits in byte order.
export function randomToken(random: Pick<Crypto, "getRandomValues"> = globalThis.crypto): string {
  const bytes = random.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// ---- the key table ---------------------------------------------------------

/// One preference: its default, its read rule and its stored form.
export interface PrefSpec<T> {
  /// The value used when the item is absent or fails the read rule.
  readonly fallback: T;
  read(text: string | null): T;
  write(value: T): string;
}

function spec<T>(fallback: T, read: (text: string | null) => T, write: (value: T) => string): PrefSpec<T> {
  return { fallback, read, write };
}

const onOff = (fallback: boolean) => spec(fallback, (t) => readOnOff(t, fallback), (v) => (v ? "on" : "off"));
const oneZero = (read: (t: string | null) => boolean, fallback: boolean) => spec(fallback, read, (v) => (v ? "1" : "0"));
const nonEmpty = (fallback: string) => spec(fallback, (t) => (t ? t : fallback), (v) => v);
// Lists and records whose shape another module checks: kept as their raw text.
const rawJson = () => spec<string | null>(null, (t) => t, (v) => v ?? "");
const words = () => spec<readonly string[]>([], readWordList, (v) => JSON.stringify(v));
const token = () => spec<string | null>(null, (t) => (isToken(t) ? t : null), (v) => v ?? "");

/// Every preference key with its default, read rule and stored form. `runLog`,
/// `recent` and `session` read as their raw stored text (null when absent):
/// the run log, the recent list and the session restore check their shape.
/// The tokens read as null when absent or malformed; see `readToken`.
export const PREFS = {
  privacyConsent: spec(false, (t) => t === PRIVACY_POLICY_VERSION, (v) => (v ? PRIVACY_POLICY_VERSION : "")),
  onboardingSeen: spec(false, (t) => t === "on", (v) => (v ? "on" : "off")),
  theme: spec<ThemeId>("pi", (t) => readChoice(t, THEME_IDS, "pi"), (v) => v),
  wrap: onOff(true),
  editorFontSize: spec(16, (t) => readRoundedInRange(t, EDITOR_FONT_SIZE_MIN, EDITOR_FONT_SIZE_MAX, 16), String),
  // Unknown font ids are kept: the looks module draws them as its fallback.
  editorFontFamily: nonEmpty("system"),
  editorCjkFont: nonEmpty("wenkai"),
  bgName: spec<string | null>(null, (t) => (t ? t : null), (v) => v ?? ""),
  bgDim: spec(0.4, readBgDim, String),
  bgFit: spec<BgFit>("cover", (t) => readChoice(t, BG_FITS, "cover"), (v) => v),
  lang: spec<LanguageId>(DEFAULT_LANGUAGE, (t) => (isUiLanguage(t) ? t : DEFAULT_LANGUAGE), (v) => v),
  toolbarMode: spec<"actions" | "syntax">("actions", (t) => (t === "syntax" ? "syntax" : "actions"), (v) => v),
  runLog: rawJson(),
  closeToTray: spec(true, (t) => t !== "off", (v) => (v ? "on" : "off")),
  recent: rawJson(),
  session: rawJson(),
  autoSave: onOff(true),
  autoSaveInterval: spec(30, (t) => readRoundedInRange(t, AUTO_SAVE_INTERVAL_MIN, AUTO_SAVE_INTERVAL_MAX, 30), String),
  previewBreaks: onOff(true),
  outlineOn: oneZero((t) => t === "1", false),
  spellEnabled: spec(false, (t) => t === "on", (v) => (v ? "on" : "off")),
  spellWords: words(),
  spellIgnore: words(),
  wireframeOn: oneZero((t) => t !== "0", true),
  wireframeEdit: oneZero((t) => t === "1", false),
  clipboardWatch: spec(false, (t) => t === "on", (v) => (v ? "on" : "off")),
  clipboardMinChars: spec(20, readClipboardMinChars, String),
  mcpToken: token(),
  lanToken: token(),
  lanOn: oneZero((t) => t === "1", false),
  lanName: spec("", (t) => (t ?? "").trim(), (v) => v),
};

/// A preference key.
export type PrefKey = keyof typeof PREFS;
/// The value type of one preference.
export type PrefValue<K extends PrefKey> = (typeof PREFS)[K] extends PrefSpec<infer T> ? T : never;
/// Several preferences read at once.
export type PrefValues<K extends PrefKey> = { [P in K]: PrefValue<P> };

/// The batch read at start right after the privacy consent.
export const START_PREF_KEYS = [
  "theme", "lang", "wrap", "editorFontSize", "editorFontFamily", "editorCjkFont", "recent", "autoSave",
  "autoSaveInterval", "session", "spellEnabled", "spellWords", "spellIgnore", "previewBreaks", "bgDim", "bgFit",
  "bgName", "closeToTray", "clipboardWatch", "clipboardMinChars",
] as const satisfies readonly PrefKey[];

/// The second batch read at start: the LAN and view preferences.
export const LAN_VIEW_PREF_KEYS = [
  "lanName", "lanToken", "lanOn", "outlineOn", "wireframeOn", "wireframeEdit",
] as const satisfies readonly PrefKey[];

// ---- reading and writing ---------------------------------------------------

/// The value of `text` under the read rule of `key` (pure).
export function parsePref<K extends PrefKey>(key: K, text: string | null): PrefValue<K> {
  return (PREFS[key] as unknown as PrefSpec<PrefValue<K>>).read(text);
}

/// The stored form of `value` for `key` (pure).
export function formatPref<K extends PrefKey>(key: K, value: PrefValue<K>): string {
  return (PREFS[key] as unknown as PrefSpec<PrefValue<K>>).write(value);
}

/// Read one preference through its rule. A store that fails to answer counts
/// as an absent item.
export async function readPref<K extends PrefKey>(store: PrefStore, key: K): Promise<PrefValue<K>> {
  let text: string | null = null;
  try {
    text = await store.getPref(key);
  } catch {
    text = null;
  }
  return parsePref(key, text);
}

/// Read several preferences together.
export async function readPrefs<K extends PrefKey>(store: PrefStore, keys: readonly K[]): Promise<PrefValues<K>> {
  const values = await Promise.all(keys.map((key) => readPref(store, key)));
  const out = {} as PrefValues<K>;
  keys.forEach((key, i) => {
    out[key] = values[i] as PrefValue<K>;
  });
  return out;
}

/// Store `value` under `key` in its stored form. Callers usually do not await
/// it: a failed write then reaches the run log's hook for unhandled rejections.
export function writePref<K extends PrefKey>(store: PrefStore, key: K, value: PrefValue<K>): Promise<void> {
  return store.setPref(key, formatPref(key, value));
}

/// The four editor settings, which are always written together.
export interface EditorPrefs {
  wrap: boolean;
  fontSize: number;
  fontFamily: string;
  cjkFont: string;
}

/// Write all four editor settings, whichever of them changed.
export function writeEditorPrefs(store: PrefStore, editor: EditorPrefs): Promise<void> {
  return Promise.all([
    writePref(store, "wrap", editor.wrap),
    writePref(store, "editorFontSize", editor.fontSize),
    writePref(store, "editorFontFamily", editor.fontFamily),
    writePref(store, "editorCjkFont", editor.cjkFont),
  ]).then(() => undefined);
}

/// The endpoint token stored under `key`, or a new one when the stored text is
/// absent or malformed. A new token is stored first and only then returned, so
/// an endpoint never starts with a token that a restart would lose.
export async function readToken(
  store: PrefStore,
  key: "mcpToken" | "lanToken",
  makeToken: () => string = randomToken,
): Promise<string> {
  const stored = await readPref(store, key);
  if (stored !== null) return stored;
  const fresh = makeToken();
  await store.setPref(key, fresh);
  return fresh;
}
