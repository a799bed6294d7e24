import { afterEach, expect, test } from "vitest";
import {
  LANGUAGES,
  TEXT_TABLES,
  fillPlaceholders,
  isUiLanguage,
  setUiLanguage,
  storedUiLanguage,
  translate,
  uiLanguage,
  type LanguageId,
} from "../../../web/src/shell/i18n/index";

const IDS = LANGUAGES.map((l) => l.id);

afterEach(() => setUiLanguage("zh-CN"));

test("the page starts in zh-CN; the languages come in menu order", () => {
  expect(uiLanguage()).toBe("zh-CN");
  expect(LANGUAGES.map((l) => `${l.id}:${l.short}`)).toEqual(["zh-CN:中文", "en:EN", "de:DE", "fr:FR"]);
  expect(isUiLanguage("en-US")).toBe(false);
});

test.for(IDS)("in %s a key no table holds, or a non-key, shows itself", (id) => {
  setUiLanguage(id);
  for (const key of ["msg.noSuchText", "notes.md", "Deutsch", "constructor", "toString", "msg."]) {
    expect(translate(key)).toBe(key);
    expect(translate(key, { name: "x" })).toBe(key);
  }
});

test.for([
  { vars: undefined, expected: "Share to {name}" },
  { vars: {}, expected: "Share to {name}" },
  { vars: { name: null }, expected: "Share to {name}" },
  { vars: { name: "WeChat" }, expected: "Share to WeChat" },
  { vars: { name: 0 }, expected: "Share to 0" },
  { vars: { other: "x" }, expected: "Share to {name}" },
])("placeholders: action.shareTo with $vars", ({ vars, expected }) => {
  setUiLanguage("en");
  expect(translate("action.shareTo", vars)).toBe(expected);
});

test("a placeholder may stand anywhere and other braces stay", () => {
  setUiLanguage("zh-CN");
  expect(translate("syntax.headingLevel", { n: 3 })).toBe("3 级标题");
  expect(fillPlaceholders("{a}{a} {b c} {} {n-1} {n}", { a: 1, n: "$&" })).toBe("11 {b c} {} {n-1} $&");
});

// One placeholder list per key, sorted, so that "{n} of {n}" and "{n}" differ.
const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort().join(",");

test("all four tables hold the same keys with the same placeholders", () => {
  const reference = TEXT_TABLES["zh-CN"];
  for (const id of IDS) {
    const table = TEXT_TABLES[id];
    expect([...table.keys()].sort(), id).toEqual([...reference.keys()].sort());
    for (const [key, text] of reference) expect(placeholders(table.get(key)!), `${id} ${key}`).toBe(placeholders(text));
  }
});

// Font names are names, the same in every language.
const PROPER_NAMES = new Set(["font.cascadia", "font.courier", "cjk.wenkai"]);

test("no text is empty, and German and French sentences are not English copies", () => {
  const same = (id: LanguageId) =>
    [...TEXT_TABLES.en].filter(
      ([key, text]) => !PROPER_NAMES.has(key) && TEXT_TABLES[id].get(key) === text && /[a-z]{4}\s[a-z]{3}/i.test(text),
    );
  for (const id of IDS) for (const [key, text] of TEXT_TABLES[id]) expect(text.trim(), `${id} ${key}`).not.toBe("");
  expect(same("de").map(([k]) => k)).toEqual([]);
  expect(same("fr").map(([k]) => k)).toEqual([]);
});

test.for([
  ["action", 76], ["pair", 36], ["msg", 49], ["syntax", 23], ["clipboard", 23], ["menu", 21], ["preview", 18],
  ["wireframe", 18], ["mcp", 17], ["about", 14], ["status", 13], ["bg", 12], ["table", 11], ["log", 10],
  ["welcome", 10], ["cjk", 8], ["privacy", 8], ["formula", 8], ["view", 6], ["font", 5], ["lan", 5], ["share", 5],
  ["theme", 5], ["dialog", 6], ["outbox", 4], ["outline", 4], ["spell", 3], ["toolbar", 3], ["app", 2], ["empty", 2],
  ["pane", 2], ["recv", 2], ["sendToPhone", 2], ["tutorial", 2], ["send", 1], ["link", 2],
] as const)("family %s holds %i keys", ([family, count]) => {
  expect([...TEXT_TABLES["zh-CN"].keys()].filter((k) => k.startsWith(family + ".")).length).toBe(count);
});

test.for([
  ["app.untitled", "未命名", "Untitled", "Unbenannt", "Sans titre"],
  ["menu.file", "文件(F)", "File(F)", "Datei(D)", "Fichier(F)"],
  ["action.cancel", "取消", "Cancel", "Abbrechen", "Annuler"],
  ["msg.discard", "{name} 有未保存的修改。", "{name} has unsaved changes.", "{name} hat ungespeicherte Änderungen.", "{name} a des modifications non enregistrées."],
  ["log.summary", "共 {error} 条错误、{warn} 条警告", "{error} errors, {warn} warnings", "{error} Fehler, {warn} Warnungen", "{error} erreurs, {warn} avertissements"],
  ["empty.editor", "新建或打开一个文件开始编辑", "Create or open a file to start editing", "Neue Datei anlegen oder Datei öffnen", "Créez ou ouvrez un fichier pour commencer"],
  ["share.focused", "已切到「{name}」，粘贴即可发送", "Switched to {name} — just paste to send", "Zu {name} gewechselt – einfach einfügen und senden", "Basculé vers {name} — il suffit de coller pour envoyer"],
] as const)("%s reads as quoted in every language", ([key, ...texts]) => {
  expect(IDS.map((id) => TEXT_TABLES[id].get(key))).toEqual(texts);
});

test.for([
  { stored: "de", expected: "de" },
  { stored: "en-US", expected: null },
  { stored: null, expected: null },
])("the capture prompt window reads a stored lang of $stored as $expected", ({ stored, expected }) => {
  expect(storedUiLanguage({ getItem: (key) => (key === "quillbook.lang" ? stored : null) })).toBe(expected);
});

test("a storage that throws counts as no language", () => {
  expect(storedUiLanguage({ getItem: () => { throw new Error("denied"); } })).toBeNull();
});
