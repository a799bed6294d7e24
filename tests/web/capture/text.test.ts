import { describe, expect, test } from "vitest";
import { isBlank, isPageSpace, trimPage, trimPageStart } from "../../../web/src/capture/text";

describe("page whitespace", () => {
  test("isPageSpace agrees with [\\p{White_Space}\\uFEFF] on every UTF-16 unit", () => {
    const pattern = /^[\p{White_Space}\uFEFF]$/u;
    const differ: string[] = [];
    for (let c = 0; c <= 0xffff; c++) if (isPageSpace(c) !== pattern.test(String.fromCharCode(c))) differ.push(c.toString(16));
    expect(differ).toEqual([]);
  });

  test.for([
    { text: "", trimmed: "", start: "" },
    { text: " \t\r\n\u00a0\u3000\ufeff", trimmed: "", start: "" },
    { text: "\u2028\u0085 a  b \u2029\u202f", trimmed: "a  b", start: "a  b \u2029\u202f" },
    { text: "\u200b x \u200b", trimmed: "\u200b x \u200b", start: "\u200b x \u200b" },
    { text: " \ud83d\ude00\ud800 ", trimmed: "\ud83d\ude00\ud800", start: "\ud83d\ude00\ud800 " },
  ])("trimPage(%j)", ({ text, trimmed, start }) => {
    expect(trimPage(text)).toBe(trimmed);
    expect(trimPageStart(text)).toBe(start);
    expect(isBlank(text)).toBe(trimmed === "");
  });
});
