import { describe, expect, test } from "vitest";
import { readStartPrefs, readWordList, START_PREF_KEYS, type StartPrefs } from "../../../web/src/app";

const defaults = readStartPrefs(() => null);

describe("readStartPrefs", () => {
  test("no stored values give the initial state's values", () => {
    expect(defaults).toEqual({
      theme: "pi",
      lang: "zh-CN",
      wrap: true,
      editorFontSize: 16,
      editorFontFamily: "system",
      editorCjkFont: "wenkai",
      recent: null,
      autoSave: true,
      autoSaveInterval: 30,
      session: null,
      spellEnabled: false,
      spellWords: [],
      spellIgnore: [],
      previewBreaks: true,
      bgDim: 0.4,
      bgFit: "cover",
      bgName: null,
      closeToTray: true,
      clipboardWatch: false,
      clipboardMinChars: 20,
    } satisfies StartPrefs);
  });

  test.for<{ key: string; stored: string; field: keyof StartPrefs; value: unknown }>([
    { key: "theme", stored: "dark", field: "theme", value: "dark" },
    { key: "theme", stored: "Dark", field: "theme", value: "pi" },
    { key: "theme", stored: "auto", field: "theme", value: "auto" },
    { key: "lang", stored: "fr", field: "lang", value: "fr" },
    { key: "lang", stored: "zh-TW", field: "lang", value: "zh-CN" },
    { key: "wrap", stored: "off", field: "wrap", value: false },
    { key: "wrap", stored: "false", field: "wrap", value: true },
    { key: "editorFontSize", stored: "48", field: "editorFontSize", value: 32 },
    { key: "editorFontSize", stored: "9.4", field: "editorFontSize", value: 10 },
    { key: "editorFontSize", stored: "17.6", field: "editorFontSize", value: 18 },
    { key: "editorFontSize", stored: "0", field: "editorFontSize", value: 16 },
    { key: "editorFontSize", stored: "big", field: "editorFontSize", value: 16 },
    { key: "editorFontSize", stored: "Infinity", field: "editorFontSize", value: 16 },
    { key: "editorFontFamily", stored: "menlo", field: "editorFontFamily", value: "menlo" },
    { key: "editorFontFamily", stored: "", field: "editorFontFamily", value: "system" },
    { key: "editorCjkFont", stored: "unknown-font", field: "editorCjkFont", value: "unknown-font" },
    { key: "autoSave", stored: "off", field: "autoSave", value: false },
    { key: "autoSave", stored: "0", field: "autoSave", value: true },
    { key: "autoSaveInterval", stored: "2", field: "autoSaveInterval", value: 5 },
    { key: "autoSaveInterval", stored: "99999", field: "autoSaveInterval", value: 3600 },
    { key: "autoSaveInterval", stored: "-5", field: "autoSaveInterval", value: 30 },
    { key: "spellEnabled", stored: "on", field: "spellEnabled", value: true },
    { key: "spellEnabled", stored: "1", field: "spellEnabled", value: false },
    { key: "spellWords", stored: '["Quillbook", 3, "", null, "KaTeX"]', field: "spellWords", value: ["Quillbook", "KaTeX"] },
    { key: "spellIgnore", stored: '{"a":1}', field: "spellIgnore", value: [] },
    { key: "previewBreaks", stored: "off", field: "previewBreaks", value: false },
    { key: "bgDim", stored: "2", field: "bgDim", value: 0.85 },
    { key: "bgDim", stored: "0", field: "bgDim", value: 0 },
    { key: "bgDim", stored: "0.25", field: "bgDim", value: 0.25 },
    { key: "bgDim", stored: "-0.1", field: "bgDim", value: 0.4 },
    { key: "bgDim", stored: "", field: "bgDim", value: 0.4 },
    { key: "bgDim", stored: " ", field: "bgDim", value: 0.4 },
    { key: "bgFit", stored: "tile", field: "bgFit", value: "tile" },
    { key: "bgFit", stored: "stretch", field: "bgFit", value: "cover" },
    { key: "bgName", stored: "sky.png", field: "bgName", value: "sky.png" },
    { key: "bgName", stored: "", field: "bgName", value: null },
    { key: "closeToTray", stored: "no", field: "closeToTray", value: true },
    { key: "closeToTray", stored: "off", field: "closeToTray", value: false },
    { key: "clipboardWatch", stored: "true", field: "clipboardWatch", value: false },
    { key: "clipboardWatch", stored: "on", field: "clipboardWatch", value: true },
    { key: "clipboardMinChars", stored: "15", field: "clipboardMinChars", value: 20 },
    { key: "clipboardMinChars", stored: "0", field: "clipboardMinChars", value: 0 },
    { key: "clipboardMinChars", stored: "30", field: "clipboardMinChars", value: 30 },
    { key: "clipboardMinChars", stored: "", field: "clipboardMinChars", value: 20 },
    { key: "clipboardMinChars", stored: "10.0", field: "clipboardMinChars", value: 20 },
    { key: "session", stored: '{"docs":[]}', field: "session", value: '{"docs":[]}' },
    { key: "recent", stored: "[]", field: "recent", value: "[]" },
  ])("$key = $stored reads as $value", ({ key, stored, field, value }) => {
    const prefs = readStartPrefs((k) => (k === key ? stored : null));
    expect(prefs[field]).toEqual(value);
    // A bad or good value of one key never disturbs the others.
    expect({ ...prefs, [field]: defaults[field] }).toEqual(defaults);
  });

  test("reads exactly the start batch keys", () => {
    const asked: string[] = [];
    readStartPrefs((k) => {
      asked.push(k);
      return null;
    });
    expect(new Set(asked)).toEqual(new Set(START_PREF_KEYS));
    expect(START_PREF_KEYS).toHaveLength(20);
  });
});

describe("readWordList", () => {
  test.for([
    { text: null, words: [] },
    { text: "not json", words: [] },
    { text: '"word"', words: [] },
    { text: '["a", "", "b", 1]', words: ["a", "b"] },
  ])("$text", ({ text, words }) => {
    expect(readWordList(text)).toEqual(words);
  });
});
