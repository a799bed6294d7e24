import { describe, expect, test } from "vitest";
import { Text } from "@codemirror/state";
import { docText } from "../../../web/src/editor";

describe("docText", () => {
  test.for([[""], ["", ""], ["a"], ["", "a", ""], ["x", "", "", "y"]])("small document %j", (lines) => {
    expect(docText(Text.of(lines))).toBe(lines.join("\n"));
  });

  test("follows random edits of a document large enough to be a tree", () => {
    let seed = 42;
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
    const pieces = ["", "\n", "a", "bc\n", "\n\n", "long line of text ", "\n\ntail"];
    let doc = Text.of(Array.from({ length: 5000 }, (_, i) => (i % 9 === 0 ? "" : `line ${i}`)));
    expect(doc.children).not.toBeNull();
    for (let step = 0; step < 400; step++) {
      const from = random(doc.length + 1);
      const to = Math.min(doc.length, from + random(step % 10 === 0 ? 3000 : 20));
      const insert = pieces[random(pieces.length)];
      doc = doc.replace(from, to, Text.of(insert.split("\n")));
      const text = docText(doc);
      if (text !== doc.toString()) throw new Error(`differs after step ${step}: replace ${from}..${to} by ${JSON.stringify(insert)}`);
    }
    // Ending at the empty document too.
    expect(docText(doc.replace(0, doc.length, Text.empty))).toBe("");
  });
});
