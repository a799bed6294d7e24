import { describe, expect, test } from "vitest";
import { MARKDOWN_HINTS, guessMode, looksLikeMarkdown } from "../../../web/src/documents/document-mode";
import {
  baseName,
  defaultViewMode,
  fileExtension,
  modeFromFileName,
  suggestedSaveName,
} from "../../../web/src/documents/document-names";
import { isDirty, moveItem } from "../../../web/src/documents/document-record";
import type { Document } from "../../../web/src/app/types";

describe("names", () => {
  test.for([
    { name: "Notes.MD", ext: "md", mode: "markdown" },
    { name: "a.markdown", ext: "markdown", mode: "markdown" },
    { name: "a.Mdown", ext: "mdown", mode: "markdown" },
    { name: "a.tar.gz", ext: "gz", mode: "plain" },
    { name: "log.txt", ext: "txt", mode: "plain" },
    { name: "a.mkd", ext: "mkd", mode: "plain" },
    { name: ".bashrc", ext: "", mode: null },
    { name: "README", ext: "", mode: null },
    { name: "trailing.", ext: "", mode: null },
    { name: "/home/u/dir.v2/README", ext: "", mode: null },
    { name: "C:\\dir.md\\notes", ext: "", mode: null },
    { name: "/home/u/.config", ext: "", mode: null },
    { name: "/home/u/x.MD", ext: "md", mode: "markdown" },
  ])("$name has extension '$ext' and mode $mode", ({ name, ext, mode }) => {
    expect(fileExtension(name)).toBe(ext);
    expect(modeFromFileName(name)).toBe(mode);
  });

  test.for([
    { path: "/home/u/a.md", expected: "a.md" },
    { path: "C:\\Users\\u\\b.txt", expected: "b.txt" },
    { path: "dir/sub\\c", expected: "c" },
    { path: "/home/u/", expected: "/home/u/" },
    { path: "plain", expected: "plain" },
  ])("baseName($path) is $expected", ({ path, expected }) => {
    expect(baseName(path)).toBe(expected);
  });

  test("each mode opens in its own view", () => {
    expect([defaultViewMode("markdown"), defaultViewMode("plain")]).toEqual(["split", "edit"]);
  });

  test.for([
    { name: "Untitled", expected: "Untitled.md" },
    { name: "a/b:c.txt", expected: "b_c.txt" },
    { name: 'x*y?"z"<>|.md', expected: "x_y__z____.md" },
    { name: "  spaced  ", expected: "spaced.md" },
    { name: "tab\there", expected: "tab_here.md" },
    { name: "dir\\", expected: "Untitled.md" },
    { name: "   ", expected: "Untitled.md" },
    { name: "notes.MD", expected: "notes.MD" },
    { name: ".bashrc", expected: ".bashrc.md" },
  ])("the save dialog proposes $expected for '$name'", ({ name, expected }) => {
    expect(suggestedSaveName(name, "Untitled")).toBe(expected);
  });
});

describe("Markdown look", () => {
  test("there are eleven hints", () => {
    expect(MARKDOWN_HINTS).toHaveLength(11);
  });

  // One row per hint that meets it (with its index, 1-based), then the near-misses.
  test.for([
    { text: "# Title", hint: 1 },
    { text: "   ###### six", hint: 1 },
    { text: "intro\n##Title", hint: 2 },
    { text: "```js", hint: 3 },
    { text: "text\n  ~~~", hint: 3 },
    { text: "> quoted", hint: 4 },
    { text: "- item", hint: 5 },
    { text: "*\tstar", hint: 5 },
    { text: "+ plus", hint: 5 },
    { text: "1. first", hint: 6 },
    { text: "123456789) ninth", hint: 6 },
    { text: "---", hint: 7 },
    { text: "* * *  ", hint: 7 },
    { text: "___", hint: 7 },
    { text: "|---|---|", hint: 8 },
    { text: " :-- | --: ", hint: 8 },
    { text: "see [docs](https://x.y) here", hint: 9 },
    { text: "![alt](a.png)", hint: 9 },
    { text: "$$", hint: 10 },
    { text: "$x$", hint: 11 },
    { text: "$a + b$\t", hint: 11 },
  ])("'$text' meets hint $hint", ({ text, hint }) => {
    expect(MARKDOWN_HINTS[hint - 1]!.test(text)).toBe(true);
    expect(looksLikeMarkdown(text)).toBe(true);
  });

  test.for([
    "",
    "#Title",
    "    # four spaces is code",
    "a | b",
    "|---|",
    "-item",
    "--",
    "-*-",
    "1.first",
    "1234567890. ten digits",
    "``",
    "[text] (no link)",
    "[](empty)",
    "[a\nb](c)",
    "$ x$",
    "costs $5 and $6",
    "$x$ and more",
    "plain words, nothing else",
    "a > b",
  ])("'%s' does not look like Markdown", (text) => {
    expect(looksLikeMarkdown(text)).toBe(false);
  });

  test("a mark on a later line counts, also after CRLF line ends", () => {
    expect(looksLikeMarkdown("first line\r\n- item\r\n")).toBe(true);
    expect(looksLikeMarkdown("first line\r\n---\r\nlast")).toBe(true);
  });

  test("guessMode pairs the mode with its view", () => {
    expect(guessMode("- a")).toEqual({ mode: "markdown", viewMode: "split" });
    expect(guessMode("a")).toEqual({ mode: "plain", viewMode: "edit" });
  });
});

describe("isDirty", () => {
  const record = (text: string, savedText: string): Document => ({
    id: 1, name: "a.md", path: "/a.md", mode: "markdown", encoding: "utf-8", eol: "lf", text, savedText,
    viewMode: "split", auto: false, lossy: false,
  });

  test("follows every change of the text and the saved text, whatever was asked before", () => {
    // Equal content in separate strings, as after the editor hands back a loaded file.
    const d = record(["saved", "text"].join(" "), "saved text");
    const steps: [Partial<Pick<Document, "text" | "savedText">>, boolean][] = [
      [{}, false],
      [{}, false],
      [{ text: "saved texts" }, true],
      [{ text: "saved tExt" }, true],
      // Typed back to the saved text: not modified any more.
      [{ text: "saved " + "text" }, false],
      [{ savedText: "other text" }, true],
      [{ text: "other text" }, false],
      [{ text: "", savedText: "" }, false],
    ];
    for (const [i, [change, dirty]] of steps.entries()) {
      Object.assign(d, change);
      expect(isDirty(d), `step ${i}`).toBe(dirty);
    }
  });
});

describe("moveItem", () => {
  test.for([
    { from: 0, to: 5, expected: ["b", "c", "a"] },
    { from: 3, to: 0, expected: ["a", "b", "c"] },
    { from: -1, to: 0, expected: ["a", "b", "c"] },
    { from: 2, to: 0, expected: ["c", "a", "b"] },
    { from: 0, to: -4, expected: ["a", "b", "c"] },
    { from: 1, to: 1, expected: ["a", "b", "c"] },
  ])("from $from to $to gives $expected", ({ from, to, expected }) => {
    const list = ["a", "b", "c"];
    const moved = moveItem(list, from, to);
    expect(moved).toEqual(expected);
    expect(moved).not.toBe(list);
    expect(list).toEqual(["a", "b", "c"]);
  });
});
