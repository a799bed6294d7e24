import { describe, expect, test } from "vitest";
import { wireCellXml, wireColumnWidths, wireframeXml, wireWeight, type WireframeSpec, type WireNode } from "../../../web/src/docx";
import { all, orderProblems, parseXml, type XmlElement } from "./xml";

const W = 'xmlns:w="w" xmlns:r="r"';
const parse = (xml: string) => parseXml(`<w:body ${W}>${xml}</w:body>`);
const texts = (el: XmlElement) => all(el, "w:p").map((p) => all(p, "w:t").map((t) => t.text).join(""));

describe("column widths", () => {
  test.for([
    { name: "a node without width or size: equal columns", nodes: [{ w: 100 }, {}, { size: 5 }], expected: [3200, 3200, 3200] },
    { name: "sizes share the width", nodes: [{ size: 1 }, { size: 3 }], expected: [2400, 7200] },
    { name: "a width counts before a size", nodes: [{ w: 300, size: 1 }, { w: 100, size: 9 }], expected: [7200, 2400] },
    // 105 twips would be too narrow: 600, then both scaled back to 9600, the narrow one held at 600
    { name: "the 600 floor and the rescale", nodes: [{ w: 100 }, { w: 9000 }], expected: [600, 9029] },
    { name: "a grow size counts as no size", nodes: [{ size: "grow" }, { size: 2 }], expected: [4800, 4800] },
  ] as { name: string; nodes: WireNode[]; expected: number[] }[])("$name", ({ nodes, expected }) => {
    expect(wireColumnWidths(nodes, 9600)).toEqual(expected);
  });

  test.for([
    { node: { w: 0.5 }, weight: 1 },
    { node: { size: -3 }, weight: 1 },
    { node: { size: "grow" }, weight: 1 },
    { node: { w: 40, size: 2 }, weight: 40 },
  ] as { node: WireNode; weight: number }[])("weight of $node is $weight", ({ node, weight }) => {
    expect(wireWeight(node)).toBe(weight);
  });
});

describe("diagram tables", () => {
  const chain = (levels: number): WireNode => {
    let node: WireNode = { lines: ["leaf"] };
    for (let i = 0; i < levels; i++) node = { dir: i % 2 ? "row" : "col", children: [node, { lines: [`side ${i}`] }] };
    return node;
  };

  test("the root's direction lays out its children; the caption is not written", () => {
    const spec: WireframeSpec = {
      version: 1,
      w: 800,
      h: 400,
      title: "Caption",
      root: { dir: "row", children: [{ title: "Nav", w: 200, lines: ["Home"] }, { title: "Main", w: 600, lines: ["a", "b"] }] },
    };
    const body = parse(wireframeXml(spec));
    const table = body.children[0];
    expect(all(table, "w:gridCol").map((c) => c.attrs["w:w"])).toEqual(["2400", "7200"]);
    expect(all(table, "w:tblLayout")[0].attrs["w:type"]).toBe("fixed");
    expect(all(table, "w:tcPr").every((p) => p.children.map((c) => c.name).join() === "w:tcW")).toBe(true);
    expect(texts(body)).toEqual(["Nav", "Home", "Main", "a", "b", ""]);
    expect(all(all(table, "w:p")[0], "w:b")).toHaveLength(1);
    expect(JSON.stringify(texts(body))).not.toContain("Caption");
    expect(orderProblems(body)).toEqual([]);
  });

  test("a root without children is one cell; a col root stacks rows of 9600", () => {
    expect(texts(parse(wireframeXml({ root: { title: "Alone" } })))).toEqual(["Alone", ""]);
    const stacked = parse(wireframeXml({ root: { dir: "col", children: [{ lines: ["1"] }, { lines: ["2"] }] } }));
    expect(all(stacked, "w:tr")).toHaveLength(2);
    expect(all(stacked, "w:gridCol").map((c) => c.attrs["w:w"])).toEqual(["9600"]);
  });

  test("nesting by direction stops at depth 6: from there children are framed one by one", () => {
    const row: WireNode = { dir: "row", children: [{ lines: ["a"] }, { lines: ["b"] }] };
    const tables = (depth: number) =>
      parse(wireCellXml(row, depth)).children.filter((c) => c.name === "w:tbl").map((t) => all(t, "w:tc").length);
    expect(tables(5)).toEqual([2]);
    expect(tables(6)).toEqual([1, 1]);
    expect(texts(parse(wireframeXml({ root: chain(30) })))).toContain("leaf");
  });

  test("every cell ends with a paragraph: one more after a nested table, one in an empty cell", () => {
    const body = parse(wireframeXml({ root: chain(3) }));
    for (const tc of all(body, "w:tc")) expect(tc.children[tc.children.length - 1].name).toBe("w:p");
    const empty = parse(wireCellXml({ kind: "button" }, 1));
    expect(empty.children.map((c) => c.name)).toEqual(["w:p"]);
    const nested = parse(wireCellXml({ children: [{ lines: ["x"] }, { title: "t", children: [{ lines: ["y"] }] }] }, 1));
    expect(nested.children.map((c) => c.name)).toEqual(["w:tbl", "w:tbl", "w:p"]);
  });

  test("frames: a lone child without lines stands for its parent; kind none adds only its lines", () => {
    const lone = parse(wireCellXml({ title: "outer", lines: ["dropped"], children: [{ title: "inner", lines: [] }] }, 1));
    expect(texts(lone)).toEqual(["inner"]);
    const mixed = parse(
      wireCellXml({ title: "P", children: [{ kind: "none", lines: ["plain"], children: [{ lines: ["hidden"] }] }, { kind: "chip" }] }, 1),
    );
    expect(texts(mixed)).toEqual(["P", "plain"]);
    expect(all(mixed, "w:tbl")).toHaveLength(0);
  });
});
