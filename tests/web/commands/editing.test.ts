import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { setToastHook } from "../../../web/src/app/hooks";
import {
  appCommands as app,
  BULLET_MARK,
  BULLET_PREFIX,
  FENCE_SNIPPET,
  headingPrefix,
  HEADING_MARK,
  MATH_BLOCK_SNIPPET,
  ORDERED_MARK,
  ORDERED_PREFIX,
  QUOTE_MARK,
  QUOTE_PREFIX,
  RULE_SNIPPET,
  WRAP_MARKS,
} from "../../../web/src/commands";
import { FakeClipboard, hostFor, stateMarkup, type FakeHost } from "./fixture";

interface Row {
  name: string;
  before: string;
  run: (host: FakeHost, clipboard: FakeClipboard) => unknown;
  after: string;
  /// The clipboard's text before the command ("" when not given).
  clipboard?: string;
  /// The clipboard's text afterwards, when the row is about it.
  clipboardAfter?: string;
  refuse?: boolean;
  /// No document open: the editor is read-only.
  closed?: boolean;
  /// The one toast the command shows, as key and values; none when not given.
  toast?: [string, Record<string, string>?];
}

let toasts: [string, Record<string, string | number>?][] = [];
beforeEach(() => {
  toasts = [];
  setToastHook((key, params) => toasts.push(params ? [key, params] : [key]));
});
afterEach(() => setToastHook(null));

const bullet = (h: FakeHost) => app.toggleLinePrefix(h, BULLET_MARK, BULLET_PREFIX);
const heading = (level: number) => (h: FakeHost) => app.toggleLinePrefix(h, HEADING_MARK, headingPrefix(level));
const bold = (h: FakeHost) => app.wrapSelection(h, WRAP_MARKS.bold, WRAP_MARKS.bold);

describe("editing commands", () => {
  test.for<Row>([
    // Line prefixes.
    { name: "bullet removes its marker on the last line", before: "x\n- a|", run: bullet, after: "x\na|" },
    { name: "bullet adds the marker, caret stays after the letter", before: "x\na|", run: bullet, after: "x\n- a|" },
    { name: "bullet replaces another bullet form", before: "* a|", run: bullet, after: "- a|" },
    { name: "removal never moves the caret before the line", before: "-| a", run: bullet, after: "|a" },
    { name: "a selection becomes a caret on its first line", before: "a<b\nc>d", run: bullet, after: "- a|b\ncd" },
    { name: "a marker not at the line start is not one", before: "a - b|", run: bullet, after: "- a - b|" },
    { name: "heading 2 turns level 3 into level 2", before: "### T|", run: heading(2), after: "## T|" },
    { name: "heading 2 again removes the marker", before: "## T|", run: heading(2), after: "T|" },
    { name: "hashes without a space are no heading", before: "#T|", run: heading(2), after: "## #T|" },
    { name: "a shorter marker keeps the caret in the line", before: "##|#### x", run: heading(1), after: "|# x" },
    {
      name: "numbered replaces another number form",
      before: "3) a|",
      run: (h) => app.toggleLinePrefix(h, ORDERED_MARK, ORDERED_PREFIX),
      after: "1. a|",
    },
    {
      name: "numbered removes its own marker",
      before: "1. a|",
      run: (h) => app.toggleLinePrefix(h, ORDERED_MARK, ORDERED_PREFIX),
      after: "a|",
    },
    {
      name: "ten digits are no number marker",
      before: "1234567890. a|",
      run: (h) => app.toggleLinePrefix(h, ORDERED_MARK, ORDERED_PREFIX),
      after: "1. 1234567890. a|",
    },
    {
      name: "quote works on the caret's line only",
      before: "a\nb|c\nd",
      run: (h) => app.toggleLinePrefix(h, QUOTE_MARK, QUOTE_PREFIX),
      after: "a\n> b|c\nd",
    },
    {
      name: "a global pattern matches on every call",
      before: "- a|",
      run: (h) => {
        const pattern = /[-*+] /g;
        app.toggleLinePrefix(h, pattern, "- ");
        app.toggleLinePrefix(h, pattern, "- ");
      },
      after: "- a|",
    },
    // Wraps.
    { name: "bold keeps the word selected", before: "a <word> b", run: bold, after: "a **<word>** b" },
    { name: "bold with nothing selected puts the caret inside", before: "a|b", run: bold, after: "a**|**b" },
    { name: "inline code", before: "<x>", run: (h) => app.wrapSelection(h, WRAP_MARKS.code, WRAP_MARKS.code), after: "`<x>`" },
    // Snippets.
    {
      name: "code block inside a line: caret on the empty line",
      before: "ab|cd",
      run: (h) => app.insertSnippet(h, FENCE_SNIPPET.text, FENCE_SNIPPET.caret),
      after: "ab\n```\n|\n```\ncd",
    },
    {
      name: "rule: caret after it",
      before: "a|",
      run: (h) => app.insertSnippet(h, RULE_SNIPPET.text, RULE_SNIPPET.caret),
      after: "a\n\n---\n\n|",
    },
    {
      name: "display math replaces the selection",
      before: "<x>",
      run: (h) => app.insertSnippet(h, MATH_BLOCK_SNIPPET.text, MATH_BLOCK_SNIPPET.caret),
      after: "\n$$\n|\n$$\n",
    },
    { name: "snippet caret past the end is clamped", before: "|", run: (h) => app.insertSnippet(h, "ab", 9), after: "ab|" },
    { name: "negative snippet caret is clamped", before: "|", run: (h) => app.insertSnippet(h, "ab", -3), after: "|ab" },
    { name: "no document: markup goes nowhere", before: "|", run: bold, after: "|", closed: true },
    // History and selection.
    {
      name: "undo takes back a wrap",
      before: "a|",
      run: (h) => {
        bold(h);
        app.undo(h);
      },
      after: "a|",
    },
    {
      name: "redo puts it back",
      before: "a|",
      run: (h) => {
        bold(h);
        app.undo(h);
        app.redo(h);
      },
      // CodeMirror's redo leaves the caret at the end of the change it redoes.
      after: "a****|",
    },
    { name: "select all", before: "a|b\nc", run: (h) => app.selectAll(h), after: "<ab\nc>" },
    // Date and time.
    {
      name: "date and time, fields padded",
      before: "<x>",
      run: (h) => app.insertDateTime(h, new Date(2026, 2, 7, 9, 5, 3)),
      after: "2026-03-07 09:05:03|",
    },
    {
      name: "date and time: hours up to 23",
      before: "|",
      run: (h) => app.insertDateTime(h, new Date(2026, 11, 31, 23, 59, 59)),
      after: "2026-12-31 23:59:59|",
    },
    { name: "no document: no date", before: "|", run: (h) => app.insertDateTime(h, new Date()), after: "|", closed: true },
    // Clipboard.
    { name: "copy", before: "a<bc>d", run: (h, c) => app.copy(h, c), after: "a<bc>d", clipboardAfter: "bc" },
    { name: "copy with nothing selected", before: "a|d", clipboard: "old", run: (h, c) => app.copy(h, c), after: "a|d", clipboardAfter: "old" },
    {
      name: "copy refused says so",
      before: "a<bc>d",
      clipboard: "old",
      refuse: true,
      run: (h, c) => app.copy(h, c),
      after: "a<bc>d",
      clipboardAfter: "old",
      toast: ["clipboard.writeFailed", { reason: "refused" }],
    },
    { name: "copy without a clipboard says so", before: "a<bc>d", run: (h) => app.copy(h, null), after: "a<bc>d", toast: ["clipboard.writeUnsupported"] },
    { name: "cut", before: "a<bc>d", run: (h, c) => app.cut(h, c), after: "a|d", clipboardAfter: "bc" },
    { name: "cut with nothing selected", before: "a|d", clipboard: "old", run: (h, c) => app.cut(h, c), after: "a|d", clipboardAfter: "old" },
    {
      name: "cut whose write is refused keeps the text",
      before: "a<bc>d",
      refuse: true,
      run: (h, c) => app.cut(h, c),
      after: "a<bc>d",
      toast: ["clipboard.writeFailed", { reason: "refused" }],
    },
    { name: "cut without a clipboard keeps the text", before: "a<bc>d", run: (h) => app.cut(h, null), after: "a<bc>d", toast: ["clipboard.writeUnsupported"] },
    { name: "paste replaces the selection", before: "a<x>d", clipboard: "bc", run: (h, c) => app.paste(h, c), after: "abc|d" },
    { name: "paste is not converted", before: "|", clipboard: "<b>$&</b>", run: (h, c) => app.paste(h, c), after: "<b>$&</b>|" },
    { name: "paste of an empty clipboard", before: "a<x>", run: (h, c) => app.paste(h, c), after: "a<x>" },
    {
      name: "paste refused says so",
      before: "a|",
      clipboard: "b",
      refuse: true,
      run: (h, c) => app.paste(h, c),
      after: "a|",
      toast: ["clipboard.failed", { reason: "refused" }],
    },
    { name: "paste without a clipboard says so", before: "a|", run: (h) => app.paste(h, null), after: "a|", toast: ["clipboard.unsupported"] },
    { name: "paste with no document open", before: "|", clipboard: "b", run: (h, c) => app.paste(h, c), after: "|", closed: true },
    { name: "paste with no document open reads nothing", before: "|", refuse: true, run: (h, c) => app.paste(h, c), after: "|", closed: true },
    // Link and image dialogs.
    {
      name: "link from the selection",
      before: "see <docs>",
      run: (h) => {
        app.insertLink(h, h.dialog);
        h.confirm({ url: " https://a.org " });
      },
      after: "see [docs](https://a.org)|",
    },
    {
      name: "link with an empty text shows the address",
      before: "|",
      run: (h) => {
        app.insertLink(h, h.dialog);
        h.confirm({ text: "  ", url: "https://a.org" });
      },
      after: "[https://a.org](https://a.org)|",
    },
    {
      name: "link with an empty address inserts nothing",
      before: "<docs>",
      run: (h) => {
        app.insertLink(h, h.dialog);
        h.confirm({ url: "   " });
      },
      after: "<docs>",
    },
    {
      name: "image from the selection, alt trimmed",
      before: "< cat >",
      run: (h) => {
        app.insertImage(h, h.dialog);
        h.confirm({ url: "https://a.org/c.png" });
      },
      after: "![cat](https://a.org/c.png)|",
    },
    {
      name: "image with an empty alt text",
      before: "|",
      run: (h) => {
        app.insertImage(h, h.dialog);
        h.confirm({ url: "c.png" });
      },
      after: "![](c.png)|",
    },
  ])("$name", async (row) => {
    const host = hostFor(row.before, !row.closed);
    const clipboard = new FakeClipboard(row.clipboard ?? "", row.refuse ?? false);
    await row.run(host, clipboard);
    expect(stateMarkup(host.editor.state)).toBe(row.after);
    if (row.clipboardAfter !== undefined) expect(clipboard.text).toBe(row.clipboardAfter);
    expect(toasts).toEqual(row.toast ? [row.toast] : []);
  });

  test("the link form offers the selection as text and https:// as address", () => {
    const host = hostFor("a <b> c");
    app.insertLink(host, host.dialog);
    expect(host.form?.fields.map((f) => [f.key, f.value])).toEqual([
      ["text", "b"],
      ["url", "https://"],
    ]);
  });
});
