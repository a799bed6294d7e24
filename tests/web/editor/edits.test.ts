import { describe, expect, test } from "vitest";
import {
  clampedRange,
  cursorOf,
  insertAtSelection,
  minimalChange,
  rangesSelection,
  replaceLinesSpec,
} from "../../../web/src/editor";
import { EditorState } from "@codemirror/state";
import { insertSnippet, toggleLinePrefix, wrapSelection } from "../../../web/src/commands";
import { applied, ran, stateOf } from "./markup";

describe("cursorOf", () => {
  test.for([
    { markup: "|", line: 1, col: 1 },
    { markup: "abc|", line: 1, col: 4 },
    { markup: "ab\nc|d", line: 2, col: 2 },
    { markup: "ab\n|", line: 2, col: 1 },
    // Columns count UTF-16 code units: an emoji is two.
    { markup: "😀|x", line: 1, col: 3 },
    { markup: "中文|", line: 1, col: 3 },
    // The head counts, not the selection's start.
    { markup: "a<bc\nde>f", line: 2, col: 3 },
    { markup: "a>bc\nde<f", line: 1, col: 2 },
  ])("$markup is line $line, column $col", ({ markup, line, col }) => {
    expect(cursorOf(stateOf(markup))).toEqual({ line, col });
  });
});

describe("clampedRange", () => {
  const state = EditorState.create({ doc: "0123456789abcdef" });
  test.for([
    { a: 10, b: 5, anchor: 10, head: 10, why: "a head before the anchor becomes a caret at the anchor" },
    { a: -3, b: 1e9, anchor: 0, head: 16, why: "out-of-range ends select the whole document" },
    { a: 2, b: 7, anchor: 2, head: 7, why: "a range inside stays" },
    { a: Number.NaN, b: 3, anchor: 0, head: 3, why: "a missing anchor counts as the start" },
    { a: 2.7, b: 4.2, anchor: 2, head: 4, why: "fractions are cut to whole offsets" },
  ])("($a, $b): $why", ({ a, b, anchor, head }) => {
    expect(clampedRange(state, a, b)).toEqual({ anchor, head });
  });

  test("ranges are clamped one by one and kept as one multiple selection", () => {
    const selection = rangesSelection(state, [
      [1, 3],
      [12, 8],
      [14, 99],
    ]);
    expect(selection?.ranges.map((r) => [r.anchor, r.head])).toEqual([
      [1, 3],
      [12, 12],
      [14, 16],
    ]);
    expect(rangesSelection(state, [])).toBeNull();
  });
});

describe("editing specs", () => {
  test.for([
    { markup: "ab|cd", text: "XY", expected: "abXY|cd" },
    { markup: "a<bc>d", text: "", expected: "a|d" },
    { markup: "a>bc<d", text: "Z", expected: "aZ|d" },
  ])("insertAtSelection($markup, $text)", ({ markup, text, expected }) => {
    expect(applied(markup, (s) => insertAtSelection(s, text))).toBe(expected);
  });

  test.for([
    { markup: "say <word> now", before: "**", after: "**", expected: "say **<word>** now" },
    { markup: "say |now", before: "**", after: "**", expected: "say **|**now" },
    { markup: "x>ab<y", before: "`", after: "`", expected: "x`<ab>`y" },
  ])("wrapSelection($markup, $before)", ({ markup, before, after, expected }) => {
    expect(ran(markup, wrapSelection(before, after))).toBe(expected);
  });

  const heading = /^#{1,6} /;
  const bullet = /^[-*+] /;
  const numbered = /^\d{1,9}[.)] /;
  test.for([
    { name: "bullet removed on the last line", markup: "x\n- a|", pattern: bullet, prefix: "- ", expected: "x\na|" },
    { name: "bullet added", markup: "x\na|", pattern: bullet, prefix: "- ", expected: "x\n- a|" },
    { name: "another bullet form replaced", markup: "* a|b", pattern: bullet, prefix: "- ", expected: "- a|b" },
    { name: "level 3 becomes level 2", markup: "### T|", pattern: heading, prefix: "## ", expected: "## T|" },
    { name: "level 2 again removes it", markup: "## T|", pattern: heading, prefix: "## ", expected: "T|" },
    { name: "numbered marker replaced", markup: "3) it|em", pattern: numbered, prefix: "1. ", expected: "1. it|em" },
    // The caret cannot move before the line's start when it stood inside the marker.
    { name: "caret inside the removed marker", markup: "#|# T", pattern: heading, prefix: "## ", expected: "|T" },
    { name: "selection collapses to a caret", markup: "a<b>c", pattern: bullet, prefix: "- ", expected: "- a|bc" },
    { name: "a match later in the line is not a marker", markup: "a - b|", pattern: /- /, prefix: "- ", expected: "- a - b|" },
  ])("toggleLinePrefix: $name", ({ markup, pattern, prefix, expected }) => {
    expect(ran(markup, toggleLinePrefix(pattern, prefix))).toBe(expected);
  });

  test.for([
    { name: "code block inside a line", markup: "ab|cd", text: "\n```\n\n```\n", caret: 5, expected: "ab\n```\n|\n```\ncd" },
    { name: "rule over a selection", markup: "<x>", text: "\n\n---\n\n", caret: 7, expected: "\n\n---\n\n|" },
    { name: "caret past the text is clamped", markup: "|", text: "ab", caret: 9, expected: "ab|" },
    { name: "negative caret is clamped", markup: "q|", text: "ab", caret: -4, expected: "q|ab" },
  ])("insertSnippet: $name", ({ markup, text, caret, expected }) => {
    expect(ran(markup, insertSnippet(text, caret))).toBe(expected);
  });

  test.for([
    { first: 2, last: 3, expected: "a\nX\nd" },
    { first: 0, last: 1, expected: "X\nb\nc\nd" },
    { first: 3, last: 99, expected: "a\nb\nX" },
    // A last line before the first one still replaces the first line.
    { first: 3, last: 1, expected: "a\nb\nX\nd" },
  ])("replaceLines($first, $last)", ({ first, last, expected }) => {
    const state = EditorState.create({ doc: "a\nb\nc\nd" });
    expect(state.update(replaceLinesSpec(state, first, last, "X")).state.doc.toString()).toBe(expected);
  });
});

describe("minimalChange", () => {
  test.for([
    ["", "abc"],
    ["abc", ""],
    ["abc", "abc"],
    ["aaa", "aa"],
    ["aa", "aaa"],
    ["abcabc", "abc"],
    ["one two three", "one 2 three"],
    ["x😀y", "x😁y"],
  ])("%j → %j", ([before, after]) => {
    const change = minimalChange(before, after);
    expect(before.slice(0, change.from) + change.insert + before.slice(change.to)).toBe(after);
    expect(change.from).toBeLessThanOrEqual(change.to);
  });
});
