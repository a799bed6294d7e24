// The pure forms: the recent list, the preference snapshot with its limits, the interval.
import { describe, expect, test } from "vitest";
import type { Document } from "../../../web/src/app/types";
import {
  buildSession,
  clampAutoSaveInterval,
  parseRecent,
  parseSession,
  parseSessionDoc,
  pushRecent,
  SESSION_BUDGET,
} from "../../../web/src/session";

const entry = (n: number) => ({ path: `/d/${n}.md`, name: `${n}.md` });

describe("the recent list", () => {
  test.for([
    { name: "nothing stored", text: null, expected: [] },
    { name: "not JSON", text: "[{", expected: [] },
    { name: "not an array", text: '{"path":"/a","name":"a"}', expected: [] },
    {
      name: "entries without a text path or name are dropped",
      text: JSON.stringify([{ path: "/a", name: "a", extra: 1 }, { path: 3, name: "b" }, "x", null, { path: "/c" }, { path: "/d", name: "d" }]),
      expected: [{ path: "/a", name: "a" }, { path: "/d", name: "d" }],
    },
    { name: "more than eight keep the first eight", text: JSON.stringify([1, 2, 3, 4, 5, 6, 7, 8, 9].map(entry)), expected: [1, 2, 3, 4, 5, 6, 7, 8].map(entry) },
  ])("$name", ({ text, expected }) => {
    expect(parseRecent(text)).toEqual(expected);
  });

  test("opening nine files keeps the eight newest; reopening one moves it up without a copy", () => {
    let list = [1, 2, 3, 4, 5, 6, 7, 8, 9].reduce((l, n) => pushRecent(l, entry(n)), [] as ReturnType<typeof entry>[]);
    expect(list.map((e) => e.name)).toEqual(["9.md", "8.md", "7.md", "6.md", "5.md", "4.md", "3.md", "2.md"]);
    list = pushRecent(list, entry(5));
    expect(list.map((e) => e.name)).toEqual(["5.md", "9.md", "8.md", "7.md", "6.md", "4.md", "3.md", "2.md"]);
    // Paths are compared exactly: another spelling is another entry.
    expect(pushRecent(list, { path: "/D/5.md", name: "5.md" }).filter((e) => e.name === "5.md")).toHaveLength(2);
  });
});

let nextId = 0;
function doc(fields: Partial<Document>): Document {
  const text = fields.text ?? "";
  return {
    id: ++nextId,
    name: "Untitled",
    path: null,
    mode: "plain",
    encoding: "utf-8",
    eol: "lf",
    text,
    savedText: "",
    viewMode: "edit",
    auto: true,
    lossy: false,
    ...fields,
  };
}

describe("the snapshot in the preference", () => {
  test.for([
    { name: "one over the per-text limit and one over the budget are left out", sizes: [600_000, 500_000, 10], kept: [10], dropped: 2 },
    { name: "six of 200,000: the sixth no longer fits the budget", sizes: [200_000, 200_000, 200_000, 200_000, 200_000, 200_000], kept: [200_000, 200_000, 200_000, 200_000, 200_000], dropped: 1 },
    { name: "a text exactly as long as what remains is kept", sizes: [200_000, 200_000, 200_000, 200_000, 200_000, SESSION_BUDGET - 1_000_000], kept: [200_000, 200_000, 200_000, 200_000, 200_000, 48_576], dropped: 0 },
  ])("$name", ({ sizes, kept, dropped }) => {
    const docs = sizes.map((n) => doc({ text: "x".repeat(n) }));
    const built = buildSession(docs, docs[0]!.id, { line: 1, col: 1 });
    const parsed = parseSession(built.json)!;
    expect(built.dropped).toBe(dropped);
    expect(parsed.dropped).toBe(dropped);
    expect(parsed.docs.map((d) => d.text!.length)).toEqual(kept);
  });

  test("files keep no text, even modified; the active cursor is rounded and the others start at 1, 1", () => {
    const file = doc({ name: "a.md", path: "/d/a.md", mode: "markdown", text: "edited", savedText: "on disk", encoding: "gb18030", eol: "crlf", viewMode: "split", auto: false });
    const untitled = doc({ text: "draft" });
    const json = buildSession([file, untitled], file.id, { line: 3.4, col: 0 }).json;
    expect(JSON.parse(json)).toEqual({
      version: 1,
      activeIndex: 0,
      dropped: 0,
      docs: [
        { name: "a.md", path: "/d/a.md", mode: "markdown", encoding: "gb18030", eol: "crlf", viewMode: "split", auto: false, cursor: { line: 3, col: 1 } },
        { name: "Untitled", path: null, mode: "plain", encoding: "utf-8", eol: "lf", viewMode: "edit", auto: true, cursor: { line: 1, col: 1 }, text: "draft" },
      ],
    });
  });

  test("an active document that was left out makes the first one active", () => {
    const big = doc({ text: "x".repeat(300_000) });
    const small = doc({ text: "y" });
    expect(parseSession(buildSession([small, big], big.id, { line: 2, col: 2 }).json)!.activeIndex).toBe(0);
  });

  test.for([
    { name: "nothing", text: null },
    { name: "not JSON", text: "{version" },
    { name: "an array", text: "[]" },
    { name: "version 2", text: JSON.stringify({ version: 2, activeIndex: 0, dropped: 0, docs: [] }) },
    { name: "version as text", text: JSON.stringify({ version: "1", activeIndex: 0, dropped: 0, docs: [] }) },
    { name: "docs not a list", text: JSON.stringify({ version: 1, activeIndex: 0, dropped: 0, docs: {} }) },
  ])("$name reads as no snapshot", ({ text }) => {
    expect(parseSession(text)).toBeNull();
  });

  test("bad entries are dropped and the active index is clamped to what remains", () => {
    const good = { name: "a", path: null, text: "t", cursor: { line: 1, col: 1 } };
    const parsed = parseSession(
      JSON.stringify({ version: 1, activeIndex: 7.6, dropped: -3, docs: [good, { name: "b", path: null, cursor: { line: 1, col: 1 } }, good] }),
    );
    expect(parsed).toMatchObject({ activeIndex: 1, dropped: 0 });
    expect(parsed!.docs).toHaveLength(2);
    expect(parseSession(JSON.stringify({ version: 1, activeIndex: "x", dropped: "y", docs: [] }))).toEqual({ version: 1, activeIndex: 0, dropped: 0, docs: [] });
  });

  test.for([
    { name: "no name", value: { path: null, text: "", cursor: { line: 1, col: 1 } }, expected: null },
    { name: "a path that is a number", value: { name: "a", path: 1, cursor: { line: 1, col: 1 } }, expected: null },
    { name: "no cursor", value: { name: "a", path: "/a" }, expected: null },
    { name: "a cursor column that is text", value: { name: "a", path: "/a", cursor: { line: 1, col: "1" } }, expected: null },
    { name: "no path and no text", value: { name: "a", path: null, cursor: { line: 1, col: 1 } }, expected: null },
    { name: "a text that is not text", value: { name: "a", path: "/a", text: 5, cursor: { line: 1, col: 1 } }, expected: null },
    {
      name: "unknown fields fall back, an encoding that is not one of the five reads as UTF-8",
      value: { name: "a", path: "/a", mode: "MARKDOWN", encoding: "latin1", eol: "CRLF", viewMode: "both", auto: "true", cursor: { line: 0, col: 999.6 } },
      expected: { name: "a", path: "/a", mode: "plain", encoding: "utf-8", eol: "lf", viewMode: "edit", auto: false, cursor: { line: 1, col: 1000 } },
    },
    {
      name: "known values are kept",
      value: { name: "a", path: null, text: "t", mode: "markdown", encoding: "utf-16be", eol: "crlf", viewMode: "preview", auto: true, cursor: { line: 4, col: 2 } },
      expected: { name: "a", path: null, text: "t", mode: "markdown", encoding: "utf-16be", eol: "crlf", viewMode: "preview", auto: true, cursor: { line: 4, col: 2 } },
    },
  ])("a stored tab: $name", ({ value, expected }) => {
    expect(parseSessionDoc(value)).toEqual(expected);
  });
});

test.for([
  { seconds: 2, expected: 5 },
  { seconds: 4000, expected: 3600 },
  { seconds: 12.4, expected: 12 },
  { seconds: 12.5, expected: 13 },
  { seconds: 5, expected: 5 },
])("an auto-save interval of $seconds s becomes $expected s", ({ seconds, expected }) => {
  expect(clampAutoSaveInterval(seconds)).toBe(expected);
});
