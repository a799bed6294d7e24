import { describe, expect, test } from "vitest";
import { findMisspellings, loadDictionary, localSpeller, shouldCheckWord } from "../../../web/src/spell";
import { affText, dicText, englishChecker, freshChecker } from "./dictionary";

const NONE: ReadonlySet<string> = new Set();

describe("shouldCheckWord", () => {
  test.for([
    { word: "ab", checked: false },
    { word: "abc", checked: true },
    { word: "abc1", checked: false },
    { word: "a_b", checked: false },
    { word: "NASA", checked: false },
    { word: "iPhone", checked: false },
    { word: "McDonald", checked: false },
    { word: "Hello", checked: true },
    { word: "don’t", checked: true },
    { word: "don't", checked: true },
  ])("$word: $checked", ({ word, checked }) => {
    expect(shouldCheckWord(word, NONE)).toBe(checked);
  });

  test("an ignored word is left alone in any case", () => {
    const ignore = new Set(["wrold"]);
    expect(["wrold", "Wrold"].map((w) => shouldCheckWord(w, ignore))).toEqual([false, false]);
  });
});

describe("findMisspellings with the English dictionary", () => {
  const marked = (text: string, ignore = NONE) =>
    findMisspellings(text, englishChecker(), ignore).map(({ word, from, to }) => {
      expect(text.slice(from, to)).toBe(word);
      return word;
    });

  test("marks unknown English words and leaves known ones, contractions and capitals alone", () => {
    expect(marked("Hello wrold, this is a tset. I don’t know NASA or the iPhone, but teh abc1 x_y are fine.")).toEqual([
      "wrold", "tset", "teh",
    ]);
  });

  test("CJK text is never examined, and a word touching other letters is not marked in pieces", () => {
    expect(marked("中文文本，日本語のテキスト。")).toEqual([]);
    expect(marked("The café serves naïve Straße coffee")).toEqual([]);
    expect(marked("写在 wrold 中间 and 写teh在")).toEqual(["wrold"]);
    expect(marked("3rd x2y wrold2")).toEqual([]);
  });

  test("offsets point into the text", () => {
    expect(findMisspellings("ab wrold", englishChecker(), NONE)).toEqual([{ word: "wrold", from: 3, to: 8 }]);
  });

  test("the speller's suggestions are the first five, and an added word counts as correct", async () => {
    const speller = localSpeller(freshChecker());
    const suggestions = await speller.suggest("wrold");
    expect(suggestions).toContain("world");
    expect(suggestions.length).toBeLessThanOrEqual(5);
    expect(speller.cachedSuggestions("wrold")).toEqual(suggestions);
    expect(await speller.check(["Quillbook rocks", "wrold"])).toEqual([[{ word: "Quillbook", from: 0, to: 9 }], [{ word: "wrold", from: 0, to: 5 }]]);
    speller.add("Quillbook");
    expect(await speller.check(["Quillbook rocks"])).toEqual([[]]);
  });
});

describe("loading the dictionary", () => {
  const urls = { aff: "a/index.aff", dic: "a/index.dic" };
  const files: Record<string, string> = { "a/index.aff": affText(), "a/index.dic": dicText() };
  // The program's origin answers a missing file with its start page and status 200.
  const START_PAGE = '<!doctype html>\n<html lang="zh-CN"><head><title>Quillbook</title></head></html>\n';

  test("the real files are taken", async () => {
    const loaded = await loadDictionary(urls, async (url) => files[url]);
    expect(loaded?.dic.split("\n")[0]).toBe("49568");
  });

  test.for([
    { name: "the start page for both files", read: async () => START_PAGE },
    { name: "the start page for the word file", read: async (url: string) => (url.endsWith(".dic") ? START_PAGE : files[url]) },
    { name: "the start page for the affix file", read: async (url: string) => (url.endsWith(".aff") ? START_PAGE : files[url]) },
    { name: "a read that fails", read: async () => Promise.reject(new Error("gone")) },
  ])("null for $name", async ({ read }) => {
    expect(await loadDictionary(urls, read)).toBeNull();
  });
});
