// @vitest-environment happy-dom
import { describe, expect, test } from "vitest";
import { convertClipboardContent, htmlToMarkdown } from "../../../web/src/capture";

// Under the 2 MiB a capture may hold, yet more rows or lines than the arguments of one call can be.
const LINES = 200_000;

describe("long clipboard contents", () => {
  test("a spreadsheet of 200,000 rows becomes a table", () => {
    const text = Array.from({ length: LINES }, (_, i) => `${i}\tx`).join("\n");
    const { text: out, reason } = convertClipboardContent(text, "");
    expect(reason).toBe("tsv");
    const lines = out.split("\n");
    expect(lines).toHaveLength(LINES + 1);
    expect(lines.slice(0, 3)).toEqual(["| 0 | x |", "| --- | --- |", "| 1 | x |"]);
    expect(lines[LINES]).toBe(`| ${LINES - 1} | x |`);
  });

  test("a list item's code block of 200,000 lines is indented under its item", () => {
    const code = Array.from({ length: LINES }, (_, i) => `l${i}`).join("\n");
    const lines = htmlToMarkdown(`<ul><li>run<pre>${code}</pre></li></ul>`).split("\n");
    expect(lines.slice(0, 3)).toEqual(["- run", "  ```", "  l0"]);
    expect(lines.slice(-2)).toEqual([`  l${LINES - 1}`, "  ```"]);
    expect(lines).toHaveLength(LINES + 3);
  });
});
