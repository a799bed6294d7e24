import { describe, expect, test, vi } from "vitest";
import {
  PREFS,
  START_PREF_KEYS,
  LAN_VIEW_PREF_KEYS,
  formatPref,
  parsePref,
  randomToken,
  readPrefs,
  readToken,
  writeEditorPrefs,
  type PrefKey,
  type PrefStore,
} from "../../../web/src/shell/prefs";

function memoryStore(items: Record<string, string> = {}) {
  const data = new Map(Object.entries(items));
  const setPref = vi.fn(async (key: string, value: string) => void data.set(key, value));
  const store: PrefStore = { getPref: async (key) => data.get(key) ?? null, setPref };
  return { store, data, setPref };
}

const TOKEN = "0123456789abcdef0123456789abcdef";

describe("read rules", () => {
  test.for<{ key: PrefKey; stored: string | null; expected: unknown }>([
    { key: "privacyConsent", stored: "2025-01-01", expected: false },
    { key: "privacyConsent", stored: "2026-10-18", expected: true },
    { key: "onboardingSeen", stored: "1", expected: false },
    { key: "theme", stored: "Dark", expected: "pi" },
    { key: "theme", stored: null, expected: "pi" },
    { key: "wrap", stored: "yes", expected: true },
    { key: "editorFontSize", stored: "abc", expected: 16 },
    { key: "editorFontSize", stored: "0", expected: 16 },
    { key: "editorFontSize", stored: "", expected: 16 },
    { key: "editorFontSize", stored: "40", expected: 32 },
    { key: "editorFontSize", stored: "9.4", expected: 10 },
    { key: "editorFontSize", stored: "17.6", expected: 18 },
    { key: "editorFontFamily", stored: "", expected: "system" },
    { key: "editorCjkFont", stored: "unknown-font", expected: "unknown-font" },
    { key: "editorCjkFont", stored: null, expected: "wenkai" },
    { key: "bgName", stored: "", expected: null },
    { key: "bgDim", stored: "1", expected: 0.85 },
    { key: "bgDim", stored: "-0.2", expected: 0.4 },
    { key: "bgDim", stored: "", expected: 0.4 },
    { key: "bgDim", stored: " ", expected: 0.4 },
    { key: "bgDim", stored: "0", expected: 0 },
    { key: "bgFit", stored: "stretch", expected: "cover" },
    { key: "lang", stored: "en-US", expected: "zh-CN" },
    { key: "lang", stored: "fr", expected: "fr" },
    { key: "toolbarMode", stored: "SYNTAX", expected: "actions" },
    { key: "closeToTray", stored: null, expected: true },
    { key: "closeToTray", stored: "no", expected: true },
    { key: "closeToTray", stored: "off", expected: false },
    { key: "autoSave", stored: "true", expected: true },
    { key: "autoSaveInterval", stored: "1", expected: 5 },
    { key: "autoSaveInterval", stored: "99999", expected: 3600 },
    { key: "autoSaveInterval", stored: "Infinity", expected: 30 },
    { key: "previewBreaks", stored: "1", expected: true },
    { key: "outlineOn", stored: null, expected: false },
    { key: "outlineOn", stored: "on", expected: false },
    { key: "spellEnabled", stored: "1", expected: false },
    { key: "spellWords", stored: "not json", expected: [] },
    { key: "spellWords", stored: '{"0":"a"}', expected: [] },
    { key: "spellIgnore", stored: '["ok", 3, "", null, "fine"]', expected: ["ok", "fine"] },
    { key: "wireframeOn", stored: null, expected: true },
    { key: "wireframeOn", stored: "off", expected: true },
    { key: "wireframeOn", stored: "0", expected: false },
    { key: "wireframeEdit", stored: "true", expected: false },
    { key: "clipboardWatch", stored: "true", expected: false },
    { key: "clipboardMinChars", stored: null, expected: 20 },
    { key: "clipboardMinChars", stored: "", expected: 20 },
    { key: "clipboardMinChars", stored: "15", expected: 20 },
    { key: "clipboardMinChars", stored: "0", expected: 0 },
    { key: "clipboardMinChars", stored: "30", expected: 30 },
    { key: "mcpToken", stored: TOKEN.toUpperCase(), expected: null },
    { key: "lanToken", stored: TOKEN + "0", expected: null },
    { key: "lanToken", stored: TOKEN, expected: TOKEN },
    { key: "lanOn", stored: "on", expected: false },
    { key: "lanName", stored: "  Desk  ", expected: "Desk" },
    { key: "lanName", stored: null, expected: "" },
    { key: "session", stored: null, expected: null },
  ])("$key stored as $stored reads as $expected", ({ key, stored, expected }) => {
    expect(parsePref(key, stored)).toEqual(expected);
  });

  test("every key reads an absent item as its default", () => {
    for (const key of Object.keys(PREFS) as PrefKey[]) expect(parsePref(key, null), key).toEqual(PREFS[key].fallback);
  });
});

test.for<{ key: PrefKey; value: unknown; stored: string }>([
  { key: "wrap", value: false, stored: "off" },
  { key: "outlineOn", value: true, stored: "1" },
  { key: "wireframeOn", value: false, stored: "0" },
  { key: "editorFontSize", value: 20, stored: "20" },
  { key: "bgDim", value: 0.25, stored: "0.25" },
  { key: "bgName", value: null, stored: "" },
  { key: "spellWords", value: ["a", "b"], stored: '["a","b"]' },
  { key: "privacyConsent", value: true, stored: "2026-10-18" },
  { key: "clipboardMinChars", value: 0, stored: "0" },
])("$key $value is stored as $stored and reads back", ({ key, value, stored }) => {
  expect(formatPref(key, value as never)).toBe(stored);
  expect(parsePref(key, stored)).toEqual(value);
});

test("reading the start batches never writes: bad values stay stored", async () => {
  const { store, data, setPref } = memoryStore({ theme: "Dark", editorFontSize: "48", lanToken: "nope" });
  const values = await readPrefs(store, [...START_PREF_KEYS, ...LAN_VIEW_PREF_KEYS]);
  expect(values.theme).toBe("pi");
  expect(values.editorFontSize).toBe(32);
  expect(values.lanToken).toBeNull();
  expect(setPref).not.toHaveBeenCalled();
  expect(data.get("theme")).toBe("Dark");
});

test("a store that fails to read gives the default", async () => {
  const store: PrefStore = { getPref: () => Promise.reject(new Error("gone")), setPref: async () => {} };
  expect(await readPrefs(store, ["closeToTray", "clipboardMinChars"])).toEqual({ closeToTray: true, clipboardMinChars: 20 });
});

describe("tokens", () => {
  test("a valid stored token is kept and nothing is written", async () => {
    const { store, setPref } = memoryStore({ mcpToken: TOKEN });
    expect(await readToken(store, "mcpToken")).toBe(TOKEN);
    expect(setPref).not.toHaveBeenCalled();
  });

  test("an upper-case token is replaced, and the answer waits for the write", async () => {
    let finishWrite = () => {};
    const setPref = vi.fn(() => new Promise<void>((resolve) => (finishWrite = resolve)));
    const store: PrefStore = { getPref: async () => TOKEN.toUpperCase(), setPref };
    let answered: string | null = null;
    const pending = readToken(store, "mcpToken", () => "f".repeat(32)).then((t) => (answered = t));
    await vi.waitFor(() => expect(setPref).toHaveBeenCalledWith("mcpToken", "f".repeat(32)));
    expect(answered).toBeNull();
    finishWrite();
    await pending;
    expect(answered).toBe("f".repeat(32));
  });

  test("randomToken writes 16 bytes as lower-case hex in byte order", () => {
    const bytes = [0, 1, 2, 10, 15, 16, 127, 128, 171, 200, 205, 222, 239, 240, 254, 255];
    const random = { getRandomValues: (a: Uint8Array) => (a.set(bytes), a) } as unknown as Crypto;
    expect(randomToken(random)).toBe("0001020a0f107f80abc8cddeeff0feff");
    expect(randomToken()).toMatch(/^[0-9a-f]{32}$/);
  });
});

test("the four editor settings are written together", async () => {
  const { store, data } = memoryStore();
  await writeEditorPrefs(store, { wrap: false, fontSize: 18, fontFamily: "menlo", cjkFont: "kai" });
  expect(Object.fromEntries(data)).toEqual({ wrap: "off", editorFontSize: "18", editorFontFamily: "menlo", editorCjkFont: "kai" });
});
