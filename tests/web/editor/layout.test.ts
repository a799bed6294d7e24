import { describe, expect, test } from "vitest";
import { groupRows, scrollIntoBand, splitsWord } from "../../../web/src/editor";

describe("splitsWord", () => {
  test.for([
    { before: "a", after: "b", hyphen: true },
    { before: "7", after: "x", hyphen: true },
    { before: "Z", after: "0", hyphen: true },
    { before: "-", after: "b", hyphen: false },
    { before: " ", after: "b", hyphen: false },
    { before: "a", after: " ", hyphen: false },
    { before: "中", after: "文", hyphen: false },
    { before: "é", after: "t", hyphen: false },
    { before: "a", after: undefined, hyphen: false },
  ])("$before|$after → $hyphen", ({ before, after, hyphen }) => {
    expect(splitsWord(before, after)).toBe(hyphen);
  });
});

describe("groupRows", () => {
  const rect = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });

  test("boxes of elements and their text on one row make one row, rows come top to bottom", () => {
    const rows = groupRows([
      // A span spanning two rows, then its text's boxes, then the rest of the line.
      rect(40, 0, 300, 20),
      rect(0, 20, 120, 40),
      rect(40, 0, 300, 20),
      rect(0, 20, 120, 40),
      rect(0, 0, 40, 20),
      rect(120, 20, 200, 40),
    ]);
    expect(rows).toEqual([rect(0, 0, 300, 20), rect(0, 20, 200, 40)]);
  });

  test("empty boxes (widget buffers, collapsed text) start no row", () => {
    expect(groupRows([rect(0, 0, 100, 20), rect(100, 20, 100, 40), rect(5, 60, 5, 60)])).toHaveLength(1);
  });
});

describe("scrollIntoBand", () => {
  // The band is the visible part of the window less the margin: 108..492.
  test.for([
    { name: "inside", top: 200, bottom: 220, delta: 0 },
    { name: "under the keyboard", top: 600, bottom: 620, delta: 128 },
    { name: "just below the band", top: 480, bottom: 500, delta: 8 },
    { name: "above the band", top: 50, bottom: 70, delta: -58 },
  ])("$name", ({ top, bottom, delta }) => {
    expect(scrollIntoBand(top, bottom, 108, 492)).toBe(delta);
  });
});
