import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Document } from "../../../web/src/app/types";
import { AUTO_MODE_SETTLE_MS, AUTO_MODE_WHOLE_CHARS, autoLook, settleAutoLook } from "../../../web/src/documents/auto-mode";
import { onTextChange, resolveDoc, newFile } from "../../../web/src/documents/document-app";
import { findLink, looksLikeMarkdown } from "../../../web/src/documents/document-mode";
import type { TextChange } from "../../../web/src/editor/types";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import { makeHost } from "../files/fixture";

/** A small seeded generator, so a failure replays. */
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
}

// The pattern the link scan stands for.
const LINK = /!?\[[^\]\r\n]+\]\([^)\r\n]+\)/;

describe("the link mark", () => {
  test("the scan finds a link exactly where the pattern does", () => {
    const next = random(7);
    const alphabet = "[[]]()!a \n\r";
    for (let i = 0; i < 20000; i++) {
      let text = "";
      const length = 1 + Math.floor(next() * 14);
      for (let k = 0; k < length; k++) text += alphabet[Math.floor(next() * alphabet.length)];
      const match = LINK.exec(text);
      const expected = match ? match.index + (match[0].startsWith("!") ? 1 : 0) : -1;
      if (findLink(text) !== expected) throw new Error(`${JSON.stringify(text)}: ${findLink(text)}, the pattern ${expected}`);
    }
  });

  test.for([
    { name: "a long run of '[' without ']'", text: "[".repeat(40000), at: -1 },
    { name: "the same run before a link", text: "[".repeat(40000) + "](x)", at: 0 },
    { name: "a long run of '](' without ')'", text: "[a](".repeat(20000), at: -1 },
    { name: "a run that a line break cuts", text: "[".repeat(20000) + "\n](x)", at: -1 },
  ])("$name", ({ text, at }) => {
    expect(findLink(text)).toBe(at);
  });
});

const doc = (text: string): Document => ({
  id: 1, name: "notes", path: null, mode: "plain", encoding: "utf-8", eol: "lf", text, savedText: "",
  viewMode: "edit", auto: true, lossy: false,
});

/** Replaces `from`..`removedTo` of the document's text by `insert`, and judges the new text from the change. */
function edit(d: Document, from: number, removedTo: number, insert: string): boolean | null {
  const previous = d.text;
  d.text = previous.slice(0, from) + insert + previous.slice(removedTo);
  const change: TextChange = { from, removedTo, to: from + insert.length };
  return autoLook(d, change, previous);
}

const PLAIN_LINE = "an ordinary line of a long text file, nothing to see";
const MARKS = ["# Title", "- item", "[a](b)", "> quote", "|---|---|", "$x$", "```", "1. one"];

describe("judging the look from the changed lines", () => {
  test("after every edit of a long text the answer is the whole text's look, or in doubt only where a mark was", () => {
    const next = random(3);
    const lines = Array.from({ length: Math.ceil((AUTO_MODE_WHOLE_CHARS * 2) / PLAIN_LINE.length) }, () => PLAIN_LINE);
    lines[40] = "- the one mark";
    const d = doc(lines.join("\n"));
    let known = autoLook(d);
    expect(known).toBe(true);
    let doubts = 0;
    const pick = <T,>(list: readonly T[]) => list[Math.floor(next() * list.length)]!;
    for (let step = 0; step < 1500; step++) {
      const text = d.text;
      const kind = Math.floor(next() * 7);
      // Kinds 4 to 6 edit right at a mark, the edits that can leave the look in doubt: deleting
      // from its start, typing after its end, deleting up to its start (joining it to the line before).
      const mark = kind >= 4 ? pick(MARKS) : "";
      const markAt = mark ? text.indexOf(mark) : -1;
      let from = Math.floor(next() * text.length);
      let removedTo = from;
      let insert = "";
      if (kind === 0) insert = pick(MARKS);
      else if (kind === 1) insert = "\n" + pick(MARKS) + "\n";
      else if (kind === 2) insert = "x";
      else if (kind === 3 || (kind === 4 && markAt >= 0)) {
        if (kind === 4) from = markAt;
        // Up to a few lines, marks included.
        removedTo = Math.min(text.length, from + Math.floor(next() * 400));
      } else if (kind === 5 && markAt >= 0) {
        from = removedTo = markAt + mark.length;
        insert = "x";
      } else if (kind === 6 && markAt > 0) {
        removedTo = markAt;
        from = Math.max(0, markAt - 1 - Math.floor(next() * 3));
      }
      const wasPlain = known === false;
      let look = edit(d, from, removedTo, insert);
      if (look === null) {
        // Doubt arises only where the text looked like Markdown before.
        expect(wasPlain, `step ${step}`).toBe(false);
        doubts++;
        look = settleAutoLook(d);
      }
      if (look !== looksLikeMarkdown(d.text)) throw new Error(`step ${step}: judged ${look}, the whole text ${!look}`);
      known = look;
      // Every few steps every mark goes (and one comes back), so that a look often rests on one mark.
      if (step % 6 === 5) {
        d.text = d.text.split("\n").map((line) => (looksLikeMarkdown(line) ? PLAIN_LINE : line)).join("\n");
        expect(autoLook(d)).toBe(false);
        if (next() < 0.7) {
          const at = d.text.indexOf("\n", Math.floor(next() * d.text.length));
          d.text = at < 0 ? d.text : d.text.slice(0, at + 1) + pick(MARKS) + "\n" + d.text.slice(at + 1);
        }
        known = autoLook(d);
      }
    }
    expect(doubts).toBeGreaterThan(0);
  });

  test("a change that does not fit the text judged last reads the whole text", () => {
    const long = (PLAIN_LINE + "\n").repeat(Math.ceil(AUTO_MODE_WHOLE_CHARS / PLAIN_LINE.length) + 10);
    const d = doc(long);
    expect(autoLook(d)).toBe(false);
    // The text changed behind the judge's back: a mark far from the reported change.
    d.text = "# Title\n" + long;
    expect(autoLook(d, { from: d.text.length - 1, removedTo: long.length - 1, to: d.text.length - 1 }, long)).toBe(true);
  });
});

describe("the mode of an untitled document while typing", () => {
  beforeEach(() => {
    setUiLanguage("en");
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  test("deleting its one mark keeps Markdown until typing pauses, then it turns plain with the edit view", () => {
    const host = makeHost();
    const id = newFile(host);
    const body = (PLAIN_LINE + "\n").repeat(Math.ceil(AUTO_MODE_WHOLE_CHARS / PLAIN_LINE.length) + 10);
    onTextChange(host, "- item\n" + body, { from: 0, removedTo: 0, to: 7 + body.length });
    expect(resolveDoc(host, id)).toMatchObject({ mode: "markdown", viewMode: "split" });
    onTextChange(host, "item\n" + body, { from: 0, removedTo: 2, to: 0 });
    expect(resolveDoc(host, id).mode).toBe("markdown");
    vi.advanceTimersByTime(AUTO_MODE_SETTLE_MS - 1);
    // Typing on: a key elsewhere without a mark leaves the doubt, and the pause starts again.
    onTextChange(host, "item\n" + body + "x", { from: 5 + body.length, removedTo: 5 + body.length, to: 6 + body.length });
    vi.advanceTimersByTime(AUTO_MODE_SETTLE_MS - 1);
    expect(resolveDoc(host, id).mode).toBe("markdown");
    vi.advanceTimersByTime(1);
    expect(resolveDoc(host, id)).toMatchObject({ mode: "plain", viewMode: "edit" });
    expect(host.editor!.languages.at(-1)).toEqual(["plain", "Untitled"]);
  });

  test("a mark typed on a changed line turns it into Markdown at once", () => {
    const host = makeHost();
    const id = newFile(host);
    const body = (PLAIN_LINE + "\n").repeat(Math.ceil(AUTO_MODE_WHOLE_CHARS / PLAIN_LINE.length) + 10);
    onTextChange(host, body, { from: 0, removedTo: 0, to: body.length });
    expect(resolveDoc(host, id).mode).toBe("plain");
    const at = body.length - 1 - PLAIN_LINE.length;
    onTextChange(host, body.slice(0, at) + "\n## H" + body.slice(at), { from: at, removedTo: at, to: at + 5 });
    expect(resolveDoc(host, id)).toMatchObject({ mode: "markdown", viewMode: "split" });
  });
});
