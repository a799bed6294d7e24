import { describe, expect, test } from "vitest";
import {
  captureSourceLabel,
  classifyCapture,
  hasMarkdownTable,
  isBelowMinChars,
  looksLikeCode,
  markdownSignals,
  sanitizeSourceName,
  suggestCaptureName,
  trimmedCharCount,
} from "../../../web/src/capture";
import type { ClipboardCapture } from "../../../web/src/platform";

function capture(over: Partial<ClipboardCapture> = {}): ClipboardCapture {
  return {
    text: "",
    html: null,
    hasRtf: false,
    formats: ["text"],
    sourceProcess: null,
    sourceTitle: null,
    excluded: false,
    reason: null,
    capturedAt: 0,
    ...over,
  };
}

const at = (h: number, m: number) => new Date(2024, 0, 1, h, m);

describe("source labels", () => {
  test.for([
    { name: "process Code", process: "Code", title: null, label: "VS Code" },
    { name: "WINWORD", process: "WINWORD", title: null, label: "Word" },
    { name: "a Claude title of any process", process: "chrome", title: "Claude – Chrome", label: "Claude" },
    { name: "neither process nor title", process: null, title: null, label: "Clipboard" },
    { name: "pip is not Pi", process: "pip", title: null, label: "pip" },
    { name: "pi is Pi", process: "pi", title: null, label: "Pi" },
    { name: "pi before a non-ASCII letter is no word", process: "pié", title: null, label: "pié" },
    { name: "Chinese names", process: "electron", title: "豆包 - 对话", label: "豆包" },
    { name: "Unicode lower-casing", process: "DEEPSEEK", title: null, label: "DeepSeek" },
    { name: "a browser", process: "firefox-esr", title: "Some page", label: "Browser" },
    { name: "another process keeps its case", process: " Kate ", title: null, label: "Kate" },
  ])("$name", ({ process, title, label }) => {
    expect(captureSourceLabel({ sourceProcess: process, sourceTitle: title })).toBe(label);
  });
});

describe("names", () => {
  test.for([
    { label: "Claude", kind: "markdown" as const, time: at(9, 5), name: "Claude 09-05.md" },
    { label: "Word", kind: "rich" as const, time: at(23, 59), name: "Word 23-59.txt" },
    { label: "a".repeat(40), kind: "plain" as const, time: at(0, 0), name: "a".repeat(32) + " 00-00.txt" },
    { label: '\\/:*?"<>|', kind: "plain" as const, time: at(1, 2), name: "--------- 01-02.txt" },
    { label: "  a \t\n b  ", kind: "plain" as const, time: at(1, 2), name: "a b 01-02.txt" },
    { label: " \u3000 ", kind: "plain" as const, time: at(1, 2), name: "Clipboard 01-02.txt" },
  ])("$label as $kind -> $name", ({ label, kind, time, name }) => {
    expect(suggestCaptureName(label, kind, time)).toBe(name);
  });
  test("sanitizing only", () => {
    expect(sanitizeSourceName("")).toBe("Clipboard");
  });
});

describe("tables and code", () => {
  test.for([
    { text: "a | b\n| --- | --- |", table: true },
    { text: "a | b\r\n|---|\r\n", table: true },
    { text: "a | b\n|---", table: false },
    { text: "a | b\n--- | ---", table: true },
    { text: "no pipe\n| --- |", table: false },
  ])("hasMarkdownTable($text) is $table", ({ text, table }) => {
    expect(hasMarkdownTable(text)).toBe(table);
  });
  test.for([
    { text: "if a < b\nx = 1", code: true },
    { text: "x = 1\nplain\nwords here", code: false },
    { text: "const a\nlet b", code: true },
    { text: "constant\nletter", code: false },
    { text: "classé\nclass A", code: false },
    { text: "x = 1", code: false },
  ])("looksLikeCode($text) is $code", ({ text, code }) => {
    expect(looksLikeCode(text)).toBe(code);
  });
});

describe("signals", () => {
  test.for([
    { text: "# Title", signals: ["heading"], score: 2 },
    { text: " # indented", signals: [], score: 0 },
    { text: "```\ncode\n```", signals: ["fence"], score: 3 },
    { text: "~~~\ncode", signals: [], score: 0 },
    { text: "   - item", signals: ["list"], score: 1 },
    { text: "    - item", signals: [], score: 0 },
    { text: "1) first", signals: ["list"], score: 1 },
    { text: "- [x] done", signals: ["list", "task"], score: 2 },
    { text: "1. [ ] numbered", signals: ["list"], score: 1 },
    { text: "[a](b) **bold** > no", signals: ["link", "bold"], score: 2 },
    { text: "> quote\n---", signals: ["quote", "hr"], score: 2 },
    { text: "----", signals: [], score: 0 },
    { text: "---\na: 1\n---", signals: ["hr", "frontmatter"], score: 3 },
  ])("$text", ({ text, signals, score }) => {
    expect(markdownSignals(text)).toEqual({ signals, score });
  });
});

describe("kinds", () => {
  const time = at(9, 5);
  test.for([
    { name: "one heading from a plain source", over: { text: "# Title\nsome text", sourceProcess: "gedit" }, kind: "plain" },
    { name: "one heading from ChatGPT", over: { text: "# Title\nsome text", sourceTitle: "ChatGPT" }, kind: "markdown" },
    { name: "RTF beats a score of 10", over: { text: "# a\n```\nb\n```\n| a |\n|---|", hasRtf: true }, kind: "rich" },
    { name: "Office HTML", over: { text: "plain", html: '<html xmlns:w="urn:schemas-microsoft-com:office:word">' }, kind: "rich" },
    { name: "code before Markdown", over: { text: "# a\nx = 1;\ny = 2;" }, kind: "code" },
    { name: "blank", over: { text: " \n\uFEFF" }, kind: "empty" },
  ])("$name is $kind", ({ over, kind }) => {
    const c = classifyCapture(capture(over as Partial<ClipboardCapture>), time);
    expect(c.kind).toBe(kind);
    expect(c.suggestedName.endsWith(kind === "markdown" ? ".md" : ".txt")).toBe(true);
  });

  test("a password manager is excluded even unmarked, with no reason of its own", () => {
    const c = classifyCapture(capture({ text: "secret", sourceProcess: "KeePassXC" }), time);
    expect(c).toEqual({ kind: "empty", score: 0, signals: [], sourceLabel: "KeePassXC", excluded: true, suggestedName: "KeePassXC 09-05.txt" });
    expect(classifyCapture(capture({ excluded: true, reason: "r" }), time).reason).toBe("r");
  });
});

describe("lengths", () => {
  test.for([
    { text: "  😀😀 \n", min: 3, count: 2, below: true },
    { text: "abc", min: 0, count: 3, below: false },
    { text: "\uFEFFabc", min: 3, count: 3, below: false },
  ])("$text", ({ text, min, count, below }) => {
    expect(trimmedCharCount(text)).toBe(count);
    expect(isBelowMinChars(text, min)).toBe(below);
  });
});
