import { describe, expect, test, vi } from "vitest";
import { autocorrectText, correctWord, TYPO_MAP } from "../../../web/src/spell/autocorrect";
import { autocorrectDocument, type AutocorrectHost } from "../../../web/src/spell/autocorrect-command";

describe("correctWord", () => {
  test.for([
    { word: "teh", fixed: "the" },
    { word: "Teh", fixed: "The" },
    { word: "TEH", fixed: "THE" },
    { word: "tEH", fixed: "the" },
    { word: "Recieve", fixed: "Receive" },
    { word: "THe", fixed: "The" },
    { word: "THis", fixed: "This" },
    { word: "i", fixed: "I" },
    { word: "I", fixed: "I" },
    { word: "IDs", fixed: "IDs" },
    { word: "PCs", fixed: "PCs" },
    { word: "URLs", fixed: "URLs" },
    { word: "NASA", fixed: "NASA" },
    { word: "constructor", fixed: "constructor" },
    { word: "hello", fixed: "hello" },
  ])("$word → $fixed", ({ word, fixed }) => {
    expect(correctWord(word)).toBe(fixed);
  });

  test("the map has its 21 misspellings", () => {
    expect(TYPO_MAP.size).toBe(21);
    expect(TYPO_MAP.get("widht")).toBe("width");
  });
});

describe("autocorrectText", () => {
  test.for([
    { name: "a typo, a sentence start and the paragraph start", text: "teh cat. it sat", fixed: "The cat. It sat", changes: 3 },
    { name: "nothing to correct", text: "The cat sat.\n\nIt purred.", fixed: "The cat sat.\n\nIt purred.", changes: 0 },
    { name: "a sentence end after closing marks", text: "He said \"go.\" then left! (done.) and", fixed: "He said \"go.\" Then left! (done.) And", changes: 2 },
    { name: "paragraph starts after blank lines and markers", text: "# title\n\n- item\n\n1. one\n\n> quote", fixed: "# Title\n\n- Item\n\n1. One\n\n> Quote", changes: 4 },
    { name: "a line inside a paragraph is no paragraph start", text: "First line\nsecond line", fixed: "First line\nsecond line", changes: 0 },
    {
      name: "a typo in a fenced block stays; the line after the fence starts no paragraph",
      text: "Code:\n```\nteh = 1\n```\nafter teh fence\n\nnew",
      fixed: "Code:\n```\nteh = 1\n```\nafter the fence\n\nNew",
      changes: 2,
    },
    { name: "tilde fences too", text: "~~~\nteh\n~~~", fixed: "~~~\nteh\n~~~", changes: 0 },
    { name: "inline code stays", text: "Use `teh` and ``a `teh` b`` but teh", fixed: "Use `teh` and ``a `teh` b`` but the", changes: 1 },
    { name: "a lone backtick is no code span", text: "A ` teh", fixed: "A ` the", changes: 1 },
    {
      name: "link destinations stay, link texts are corrected",
      text: "See [teh docs](http://x.org/teh.html) and [b](<teh adn>).",
      fixed: "See [the docs](http://x.org/teh.html) and [b](<teh adn>).",
      changes: 1,
    },
    { name: "bare addresses stay", text: "Go to https://teh.example/adn. then www.teh.org or teh@adn.com", fixed: "Go to https://teh.example/adn. Then www.teh.org or teh@adn.com", changes: 1 },
    { name: "a URL at the start of a paragraph keeps its small letter", text: "https://example.com/teh", fixed: "https://example.com/teh", changes: 0 },
    { name: "the i of i.e. and the word after it stay", text: "Small, i.e. tiny; i think", fixed: "Small, i.e. tiny; I think", changes: 1 },
    { name: "the word after e.g., etc., vs. and cf. stays", text: "Fruit, e.g. apples, etc. and more. cats vs. dogs, cf. below.", fixed: "Fruit, e.g. apples, etc. and more. Cats vs. dogs, cf. below.", changes: 1 },
    { name: "capitals with a plural s stay", text: "The IDs and PCs of THe day.", fixed: "The IDs and PCs of The day.", changes: 1 },
    { name: "CJK and accented words are left alone as words", text: "中文 teh café. naïve", fixed: "中文 the café. Naïve", changes: 2 },
  ])("$name", ({ text, fixed, changes }) => {
    expect(autocorrectText(text)).toEqual({ text: fixed, changes });
  });
});

describe("autocorrectDocument", () => {
  function host(text: string, selection = "", active = true) {
    const calls: string[] = [];
    const value: AutocorrectHost = {
      editor: {
        getSelection: () => selection,
        getValue: () => text,
        insertText: (t) => calls.push(`insert:${t}`),
        focus: () => calls.push("focus"),
      },
      active: () => (active ? {} : null),
      setDocumentText: (t) => calls.push(`set:${t}`),
    };
    return { value, calls };
  }

  test.for([
    { name: "the whole text as one replacement", text: "teh end", selection: "", calls: ["set:The end", "focus"], toast: ["msg.autocorrected", { n: 2 }] },
    { name: "only the selection", text: "teh end. teh", selection: "teh", calls: ["insert:The", "focus"], toast: ["msg.autocorrected", { n: 2 }] },
    { name: "nothing to correct touches nothing", text: "Fine.", selection: "", calls: [], toast: ["msg.autocorrectNone"] },
  ])("$name", ({ text, selection, calls, toast }) => {
    const h = host(text, selection);
    const shown = vi.fn();
    autocorrectDocument(h.value, shown);
    expect(h.calls).toEqual(calls);
    expect(shown.mock.calls).toEqual([toast]);
  });

  test("without a document it says so", () => {
    const h = host("teh", "", false);
    const shown = vi.fn();
    autocorrectDocument(h.value, shown);
    expect(h.calls).toEqual([]);
    expect(shown.mock.calls).toEqual([["msg.noDoc"]]);
  });
});
