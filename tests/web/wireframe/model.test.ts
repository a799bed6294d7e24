import { describe, expect, test } from "vitest";
import {
  countWireNodes,
  displayWidth,
  fitText,
  layoutWireframe,
  parseWireframe,
  serializeWireframe,
  WIRE_TEMPLATE,
  wireframeFence,
  type WireframeSpec,
} from "../../../web/src/wireframe";

/** A diagram text: the fields given over a valid 720 × 260 canvas with an empty root. */
const dsl = (fields: Record<string, unknown>) => JSON.stringify({ w: 720, h: 260, root: {}, ...fields });
const child = (i: number, fields: Record<string, unknown>) => dsl({ root: { children: [...Array(i).fill({}), fields] } });

describe("parseWireframe", () => {
  test.for([
    { name: "broken JSON", text: "{ w: 1", error: /^DSL is not valid JSON: ./ },
    { name: "an array", text: "[1, 2]", error: "DSL must be a JSON object" },
    { name: "null", text: "null", error: "DSL must be a JSON object" },
    { name: "w missing", text: JSON.stringify({ h: 10, root: {} }), error: "w must be a finite number" },
    { name: "w as an array", text: dsl({ w: [5] }), error: "w must be a finite number" },
    { name: "h as hexadecimal text", text: dsl({ h: "0x10" }), error: "h must be a finite number" },
    { name: "w as Infinity text", text: dsl({ w: "Infinity" }), error: "w must be a finite number" },
    { name: "w beyond a double", text: '{"w": 1e400, "h": 10, "root": {}}', error: "w must be a finite number" },
    { name: "w as the empty text is 0", text: dsl({ w: "" }), error: "w and h must be positive" },
    { name: "h as null is 0", text: dsl({ h: null }), error: "w and h must be positive" },
    { name: "a canvas of 1e8", text: dsl({ w: 1e8 }), error: "w and h must be at most 20000" },
    { name: "root missing", text: JSON.stringify({ w: 10, h: 10 }), error: "root is required" },
    { name: "root as an array", text: dsl({ root: [] }), error: "root is required" },
    { name: "version as text", text: dsl({ version: "x" }), error: "version must be a finite number" },
    { name: "version 2", text: dsl({ version: 2 }), error: "unsupported DSL version 2 (renderer supports 1)" },
    { name: "pad as an object", text: dsl({ pad: {} }), error: "pad must be a finite number" },
    { name: "a child that is no object", text: child(0, 5 as never), error: "root.children[0] must be an object" },
    { name: "an unknown kind", text: child(0, { kind: "card" }), error: "root.children[0].kind is unknown: card" },
    { name: "a bad direction", text: child(1, { dir: "down" }), error: 'root.children[1].dir must be "row" or "col"' },
    { name: "a bad size", text: child(0, { size: "big" }), error: "root.children[0].size must be a finite number" },
    { name: "a numeric title", text: child(0, { title: 5 }), error: "root.children[0].title must be a string" },
    { name: "a bad title place", text: child(0, { titleOn: "top" }), error: 'root.children[0].titleOn must be "inside" or "edge"' },
    { name: "lines holding a number", text: child(0, { lines: ["a", 1] }), error: "root.children[0].lines must be an array of strings" },
    { name: "children as an object", text: dsl({ root: { children: {} } }), error: "root.children must be an array" },
    { name: "the first problem stops the parse", text: dsl({ root: { x: "a", dir: "up" } }), error: "root.x must be a finite number" },
  ])("$name fails", ({ text, error }) => {
    expect(() => parseWireframe(text)).toThrow(error);
  });

  test("numbers are coerced as the language says, not as Number() does", () => {
    const spec = parseWireframe(dsl({ w: " 720 ", h: true, pad: false, gap: null, root: { x: "", y: "1.5e1", size: "-3" } }));
    expect([spec.w, spec.h, spec.pad, spec.gap]).toEqual([720, 1, 0, 0]);
    expect(spec.root).toEqual({ x: 0, y: 15, size: -3 });
  });

  test("booleans take the truth of any value; unknown fields and non-text titles are dropped", () => {
    const spec = parseWireframe(dsl({ double: "", title: 7, extra: 1, root: { dashed: [], children: [{ dashed: 0 }] } }));
    expect(spec).toEqual({ version: 1, w: 720, h: 260, double: false, root: { dashed: true, children: [{ dashed: false }] } });
  });

  test.for([
    { name: "a bare text", text: WIRE_TEMPLATE },
    { name: "a fenced block", text: "```wire\n" + WIRE_TEMPLATE + "\n```" },
    { name: "a tilde fence", text: "~~~wiredsl\n" + WIRE_TEMPLATE + "\n~~~\n" },
    { name: "the four-backtick fence that wireframeFence writes", text: wireframeFence(dsl({ title: "a ``` b" })) },
  ])("reads $name", ({ text }) => {
    expect(parseWireframe(text).w).toBe(720);
  });

  test("a fence is closed only by as many of the same characters", () => {
    expect(() => parseWireframe("````wire\n{}\n```")).toThrow(/^DSL is not valid JSON/);
  });

  test("limits: 2,000 nodes, 64 levels below the root", () => {
    const flat = (n: number) => dsl({ root: { children: Array.from({ length: n - 1 }, () => ({})) } });
    expect(countWireNodes(parseWireframe(flat(2000)).root)).toBe(2000);
    expect(() => parseWireframe(flat(2001))).toThrow("the diagram has more than 2000 nodes");

    // Written as text: a 5,000-deep object is more than JSON.stringify's stack takes.
    const nested = (depth: number) => `{"w": 10, "h": 10, "root": ${'{"children": ['.repeat(depth)}{}${"]}".repeat(depth)}}`;
    expect(() => parseWireframe(nested(64))).not.toThrow();
    const deep = "root" + ".children[0]".repeat(65);
    expect(() => parseWireframe(nested(65))).toThrow(`${deep} is nested deeper than 64 levels`);
    expect(() => parseWireframe(nested(5000))).toThrow(`${deep} is nested deeper than 64 levels`);
  });
});

describe("serializeWireframe", () => {
  test("fixed key order, one decimal rounded half up, empty parts left out", () => {
    const spec = parseWireframe(
      dsl({
        gap: 4.25,
        title: "",
        double: false,
        root: { kind: "bar", title: "T", dir: "col", w: 1.04, x: 2.05, size: "grow", lines: [], children: [{ dashed: true, size: 0.15 }] },
      }),
    );
    expect(serializeWireframe(spec)).toBe(
      JSON.stringify(
        {
          version: 1,
          w: 720,
          h: 260,
          root: { x: 2.1, w: 1, dir: "col", size: "grow", title: "T", kind: "bar", children: [{ size: 0.2, dashed: true }] },
          gap: 4.3,
        },
        null,
        2,
      ),
    );
  });

  test("parse, serialise and parse again give the same diagram", () => {
    const spec = parseWireframe(WIRE_TEMPLATE);
    expect(parseWireframe(serializeWireframe(spec))).toEqual(spec);
    expect(JSON.parse(serializeWireframe(parseWireframe(dsl({})))).version).toBe(1);
  });
});

describe("layoutWireframe", () => {
  const boxesOf = (spec: Partial<WireframeSpec> & { root: WireframeSpec["root"] }) =>
    layoutWireframe({ version: 1, w: 720, h: 260, ...spec }).map(({ x, y, w, h, depth, kind, solid }) => ({ x, y, w, h, depth, kind, solid }));

  test("fixed sizes first, grow children share the rest", () => {
    const boxes = boxesOf({ pad: 12, gap: 10, root: { children: [{ size: 180 }, { size: "grow" }, { size: 220, kind: "chip" }] } });
    expect(boxes).toEqual([
      { x: 0, y: 0, w: 720, h: 260, depth: 0, kind: "panel", solid: false },
      { x: 12, y: 12, w: 180, h: 236, depth: 1, kind: "panel", solid: false },
      { x: 202, y: 12, w: 276, h: 236, depth: 1, kind: "panel", solid: false },
      { x: 488, y: 12, w: 220, h: 236, depth: 1, kind: "chip", solid: true },
    ]);
  });

  test("overfull fixed sizes leave grow children 0 wide and run past the edge", () => {
    const boxes = boxesOf({ root: { children: [{ size: 500 }, {}, { size: 400 }] } });
    expect(boxes.slice(1).map((b) => [b.x, b.w])).toEqual([
      [12, 500],
      [522, 0],
      [532, 400],
    ]);
  });

  test("a title band moves children 24 px down; columns stack; own coordinates win but keep the flow", () => {
    const boxes = boxesOf({
      root: { dir: "col", title: "T", pad: 0, gap: 0, children: [{ size: 100 }, { x: 1, y: 2, w: 3, h: 4, size: 50 }, {}] },
    });
    expect(boxes.slice(1).map(({ x, y, w, h }) => [x, y, w, h])).toEqual([
      [0, 24, 720, 100],
      [1, 2, 3, 4],
      [0, 174, 720, 86],
    ]);
  });
});

describe("text measuring", () => {
  test("wide code points count two columns", () => {
    expect(displayWidth("ab")).toBe(2);
    expect(displayWidth("侧栏")).toBe(4);
    expect(displayWidth("한𠀋😀x")).toBe(7);
    expect(displayWidth("é…")).toBe(2);
  });

  test.for([
    { name: "a fitting text stays", text: "abc", max: 100, size: 12, fit: "abc" },
    { name: "no room limit", text: "abcdef", max: 0, size: 12, fit: "abcdef" },
    // 12 × 0.52 = 6.24 px a column; 40 px leaves room for 5 columns besides the ellipsis.
    { name: "a long Latin text", text: "abcdefghij", max: 40, size: 12, fit: "abcde…" },
    { name: "a long CJK title keeps its first four characters", text: "文件列表与元数据", max: 30, size: 13, fit: "文件列表…" },
  ])("fitText: $name", ({ text, max, size, fit }) => {
    expect(fitText(text, max, size)).toBe(fit);
  });
});

describe("wireframeFence", () => {
  test.for([
    { text: "plain", fence: "```" },
    { text: "a ``` b", fence: "````" },
    { text: "x ```` y", fence: "`````" },
  ])("around $text: $fence", ({ text, fence }) => {
    expect(wireframeFence(`  ${text}\n`)).toBe(`${fence}wire\n${text}\n${fence}\n`);
  });
});
