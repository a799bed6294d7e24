// @vitest-environment happy-dom
import { spawnSync } from "node:child_process";
import { describe, expect, test } from "vitest";
import { renderMarkdown } from "../../../web/src/markdown";
import {
  BOX_TOOL_ERRORS,
  boxBlockToTable,
  boxBlockToWireframe,
  classifyBoxBlock,
  convertAsciiBlock,
  convertPastedBox,
  convertPastedText,
  parseWireframe,
  pickSplit,
  renderWireframeSvg,
  serializeWireframe,
  splitBoxRow,
  WIRE_PALETTES,
  wireframeToAscii,
  type WireframeSpec,
  type WireNode,
} from "../../../web/src/wireframe";
import blocksJson from "./box-blocks.json";
import { countColour, countDark, haveRsvg, rasterize } from "./raster";

/** The box-drawing blocks of the table below, by case name; the end-to-end tests paint them too. */
const BLOCKS: Record<string, string> = blocksJson;
const block = (...lines: string[]) => lines.join("\n");

/** Leaf panels of a rebuilt diagram as cell rectangles [left, top, right, bottom]. */
function leafCells(node: WireNode): number[][] {
  const kids = (node.children ?? []).filter((c) => c.kind !== "none" || (c.children?.length ?? 0) > 0);
  if (node.kind === "panel" && !(node.children ?? []).some((c) => c.kind === "panel")) {
    return [[node.x! / 8, node.y! / 18, (node.x! + node.w!) / 8 - 1, (node.y! + node.h!) / 18 - 1]];
  }
  return kids.flatMap(leafCells);
}

const titles = (node: WireNode): string[] => [...(node.title ? [`${node.title}@${node.titleOn}`] : []), ...(node.children ?? []).flatMap(titles)];
const allLines = (node: WireNode): string[] => [...(node.lines ?? []), ...(node.children ?? []).flatMap(allLines)];

interface Case {
  name: string;
  text: string;
  kind: "table" | "wireframe" | "unknown";
  reason: string;
  /** The Markdown table, for tables. */
  table?: string;
  /** Checks on the rebuilt diagram; null: no diagram can be rebuilt. */
  spec?: ((spec: WireframeSpec) => void) | null;
}

const CASES: Case[] = [
  {
    name: "a two-column table with a header separator",
    text: BLOCKS["a two-column table with a header separator"],
    kind: "table",
    reason: "2 columns × 2 rows",
    table: block("| key | val |", "| --- | --- |", "| a | 1 |"),
  },
  {
    name: "a row continued on a second line",
    text: BLOCKS["a row continued on a second line"],
    kind: "table",
    reason: "2 columns × 3 rows",
    table: block("| id | note |", "| --- | --- |", "| 1 | first<br>part |"),
  },
  {
    name: "strokes one column apart still make a table",
    text: BLOCKS["strokes one column apart still make a table"],
    kind: "table",
    reason: "2 columns × 2 rows",
    table: block("| a | b |", "| --- | --- |", "| 1 | 2 |"),
  },
  {
    name: "strokes two columns apart drift",
    text: BLOCKS["strokes two columns apart drift"],
    kind: "wireframe",
    reason: "vertical lines drift (1 columns)",
    spec: (spec) => expect(allLines(spec.root).join(" ")).toContain("a"),
  },
  {
    name: "one framed box with one line",
    text: BLOCKS["one framed box with one line"],
    kind: "wireframe",
    reason: "single-row box with corners",
    spec: (spec) => {
      expect(spec.root).toMatchObject({ x: 0, y: 0, w: 96, h: 54, kind: "panel" });
      expect(allLines(spec.root)).toEqual(["Settings"]);
      expect([spec.w, spec.h]).toEqual([98, 56]);
    },
  },
  {
    name: "a double-line frame",
    text: BLOCKS["a double-line frame"],
    kind: "wireframe",
    reason: "double-line frame",
    spec: (spec) => {
      expect(spec.double).toBe(true);
      expect(allLines(spec.root)).toEqual(["Home", "Menu"]);
    },
  },
  {
    name: "two boxes side by side",
    text: BLOCKS["two boxes side by side"],
    kind: "wireframe",
    reason: "no header separator row",
    spec: (spec) => {
      expect(spec.root.kind).toBe("none");
      expect(spec.root.x).toBeUndefined();
      expect(spec.root.children!.map(({ x, y, w, h }) => [x, y, w, h])).toEqual([
        [0, 0, 56, 72],
        [64, 0, 64, 72],
      ]);
    },
  },
  {
    name: "a labelled box split into halves",
    text: BLOCKS["a labelled box split into halves"],
    kind: "wireframe",
    reason: "no header separator row",
    spec: (spec) => {
      expect(spec.root).toMatchObject({ kind: "none", dir: "row" });
      expect(titles(spec.root)).toEqual(["Board@edge", "Board@edge"]);
      expect(leafCells(spec.root)).toEqual([
        [0, 0, 11, 4],
        [11, 0, 18, 4],
      ]);
    },
  },
  {
    name: "boxes nested in a panel",
    text: BLOCKS["boxes nested in a panel"],
    kind: "wireframe",
    reason: "varying cell count (1/3)",
    spec: (spec) => {
      const [run, card, second] = spec.root.children!;
      expect(run).toMatchObject({ kind: "none", lines: ["Header text"], x: 16, y: 18 });
      expect(card).toMatchObject({ kind: "panel", title: "Card", titleOn: "edge", lines: ["inside"], x: 16, y: 46 });
      expect(second).toMatchObject({ kind: "panel", lines: ["second"] });
    },
  },
  {
    name: "nested corners inside rows",
    text: BLOCKS["nested corners inside rows"],
    kind: "wireframe",
    reason: "nested corners (2 lines)",
    spec: (spec) => expect(spec.root).toMatchObject({ x: 32, y: 0, w: 32, h: 36, kind: "panel" }),
  },
  { name: "plain text", text: BLOCKS["plain text"], kind: "unknown", reason: "no box-drawing rows", spec: null },
  { name: "borders alone", text: BLOCKS["borders alone"], kind: "unknown", reason: "only borders, no content", spec: null },
  { name: "one line", text: BLOCKS["one line"], kind: "wireframe", reason: "no header separator row", spec: null },
];

describe("classification and conversion", () => {
  test.for(CASES)("$name", (c) => {
    expect(classifyBoxBlock(c.text)).toEqual({ kind: c.kind, reason: c.reason });
    if (c.table !== undefined) {
      expect(boxBlockToTable(c.text)).toBe(c.table);
      expect(convertPastedBox(c.text)).toEqual({ kind: "table", replacement: c.table });
      expect(convertAsciiBlock(c.text, "auto")).toEqual({ kind: "table", ok: true, reason: c.reason, markdown: c.table });
      return;
    }
    const spec = boxBlockToWireframe(c.text);
    if (c.spec === null) {
      if (c.kind !== "unknown") expect(spec).toBeNull();
      expect(convertPastedBox(c.text)).toBeNull();
      return;
    }
    if (c.spec === undefined) return;
    expect(spec).not.toBeNull();
    c.spec(spec!);
    // What is inserted parses back to the same diagram.
    const dsl = serializeWireframe(spec!);
    expect(parseWireframe(dsl)).toEqual(parseWireframe(JSON.stringify(spec)));
    const pasted = convertPastedBox(c.text)!;
    expect(pasted.kind).toBe("wireframe");
    expect(parseWireframe(pasted.replacement)).toEqual(parseWireframe(dsl));
  });

  test("the tool: modes force the target, the reason is always the classification's", () => {
    const table = CASES[0]!.text;
    const layout = CASES[4]!.text;
    expect(convertAsciiBlock(layout, "auto")).toMatchObject({ kind: "wireframe", ok: true, reason: "single-row box with corners", nodes: 2 });
    expect(convertAsciiBlock(layout, "table")).toEqual({ kind: "table", ok: false, reason: "single-row box with corners", markdown: null });
    expect(convertAsciiBlock(table, "diagram")).toMatchObject({ kind: "wireframe", ok: true, reason: "2 columns × 2 rows" });
    expect(convertAsciiBlock("one line │ x │", "diagram")).toEqual({ kind: "wireframe", ok: false, reason: "no header separator row", dsl: null });
    expect(convertAsciiBlock("plain", undefined)).toEqual({ kind: "unknown", ok: false, reason: "no box-drawing rows" });
    expect(() => convertAsciiBlock("  \n ", "auto")).toThrow(BOX_TOOL_ERRORS.empty);
    expect(() => convertAsciiBlock(42, "auto")).toThrow(BOX_TOOL_ERRORS.empty);
  });

  test("a paste keeps the text around its box block", () => {
    const table = CASES[0]!;
    expect(convertPastedText(`Here it is:\n${table.text}\nDone.`)).toEqual({
      kind: "table",
      replacement: `Here it is:\n\n${table.table}\n\nDone.`,
    });
    expect(convertPastedText(`Intro\n\n${table.text}\n`)!.replacement).toBe(`Intro\n\n${table.table}\n`);
    expect(convertPastedText("no drawing here")).toBeNull();
  });

  test("size limits: a huge paste goes in unchanged, a tall layout is no diagram", () => {
    const row = "│ cell │ cell │";
    const huge = ["┌──────┬──────┐", ...Array(100_000).fill(row), "└──────┴──────┘"].join("\n");
    expect(convertPastedBox(huge)).toBeNull();
    expect(convertPastedText(huge)).toBeNull();
    expect(() => convertAsciiBlock(huge, "auto")).toThrow(BOX_TOOL_ERRORS.tooLarge);
    expect(() => convertAsciiBlock("│" + "x".repeat(1000) + "│", "auto")).toThrow(BOX_TOOL_ERRORS.tooLarge);
    // Columns are display columns: 600 ideographs are 1,200 of them.
    expect(() => convertAsciiBlock("│" + "表".repeat(600) + "│", "auto")).toThrow(BOX_TOOL_ERRORS.tooLarge);
    expect(convertAsciiBlock("│" + "表".repeat(499) + "│", "auto").kind).toBe("wireframe");
    // 1,200 rows of 18 px are past the 20,000 px canvas side.
    const tall = ["┌────────┐", ...Array(1198).fill("│ line   │"), "└────────┘"].join("\n");
    expect(classifyBoxBlock(tall).kind).toBe("wireframe");
    expect(boxBlockToWireframe(tall)).toBeNull();
    expect(convertPastedBox(tall)).toBeNull();
  });

  test("splitBoxRow cells and stroke columns count wide characters twice", () => {
    expect(splitBoxRow(" lead │ 侧栏 │ x ┃ tail")).toEqual({ cells: ["lead", "侧栏", "x", "tail"], columns: [6, 13, 17] });
    expect(splitBoxRow("│  │")).toEqual({ cells: [""], columns: [0, 3] });
  });

  test.for([
    { name: "none", candidates: [], scores: [], pick: -1 },
    { name: "the highest score", candidates: [3, 9], scores: [5, 7], pick: 9 },
    { name: "ties across runs keep the first run", candidates: [3, 9], scores: [7, 7], pick: 3 },
    { name: "ties in a run go to its middle", candidates: [4, 5, 6], scores: [7, 7, 7], pick: 5 },
  ])("pickSplit: $name", ({ candidates, scores, pick }) => {
    expect(pickSplit(candidates, scores)).toBe(pick);
  });
});

describe("round trips", () => {
  test.for([
    {
      name: "a row",
      spec: { w: 400, h: 180, root: { dir: "row", children: [{ size: 100 }, { size: 300 }] } },
      cells: [
        [0, 0, 13, 10],
        [13, 0, 50, 10],
      ],
    },
    {
      name: "a column",
      spec: { w: 240, h: 360, root: { dir: "col", children: [{ size: 90 }, { size: 90 }, { size: 180 }] } },
      cells: [
        [0, 0, 30, 5],
        [0, 5, 30, 10],
        [0, 10, 30, 20],
      ],
    },
    {
      name: "a row holding a column",
      spec: { w: 400, h: 180, root: { dir: "row", children: [{ size: 100 }, { dir: "col", children: [{ size: 60 }, { size: 120 }] }] } },
      cells: [
        [0, 0, 13, 10],
        [13, 0, 50, 3],
        [13, 3, 50, 10],
      ],
    },
  ])("box-drawing text of $name rebuilds the same leaf panels", ({ spec, cells }) => {
    const ascii = wireframeToAscii(parseWireframe(JSON.stringify({ pad: 0, gap: 0, ...spec })));
    const rebuilt = boxBlockToWireframe(ascii)!;
    expect(leafCells(rebuilt.root)).toEqual(cells);
  });

  test("the template's text: at most 91 columns and 15 rows, every title and line kept", () => {
    const spec = parseWireframe(
      JSON.stringify({
        w: 720,
        h: 260,
        root: { dir: "row", children: [{ size: 180, title: "侧栏", lines: ["类型"] }, { title: "文件列表", lines: ["a.md"] }, { size: 220, title: "预览" }] },
      }),
    );
    const lines = wireframeToAscii(spec).split("\n");
    expect(lines).toHaveLength(15);
    expect(lines[0]).toMatch(/^┌─+┬─+┬─+┐$/);
    expect(lines[14]).toMatch(/^└─+┴─+┴─+┘$/);
    const text = lines.join("\n");
    for (const word of ["侧栏", "类型", "文件列表", "a.md", "预览"]) expect(text).toContain(word);
  });

  test("children without a direction are placed by their coordinates, at the corner without any", () => {
    const spec = parseWireframe(
      JSON.stringify({
        w: 320,
        h: 180,
        double: true,
        root: { children: [{ x: 80, y: 36, w: 160, h: 72, title: "Box", titleOn: "edge" }, { lines: ["x"] }] },
      }),
    );
    expect(wireframeToAscii(spec).split("\n")).toEqual([
      "╔╦══════════════════════════════════════╗",
      "╠╝                                      ║",
      "║         ╔═Box═══════════════╗         ║",
      "║         ║                   ║         ║",
      "║         ║                   ║         ║",
      "║         ║                   ║         ║",
      "║         ╚═══════════════════╝         ║",
      "║                                       ║",
      "║                                       ║",
      "║                                       ║",
      "╚═══════════════════════════════════════╝",
    ]);
  });
});

describe("real producers and consumers", () => {
  const sqlite = (sql: string) => {
    const run = spawnSync("sqlite3", ["-box", ":memory:", sql], { encoding: "utf8" });
    if (run.error && process.env.CI !== "true") return null;
    if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr || run.error}`);
    return run.stdout;
  };
  const cells = (html: string) => {
    const doc = new DOMParser().parseFromString(html, "text/html");
    return Array.from(doc.querySelectorAll("tr")).map((tr) => Array.from(tr.children).map((td) => td.innerHTML.replace(/\n/g, "")));
  };

  test("sqlite3 -box tables become Markdown tables holding the SQL values", (t) => {
    const out = sqlite(`select 'a|b' as name, 'line one' || char(10) || 'line two' as note, 42 as n union all select 'x', 'y', 7`);
    if (out === null) return t.skip();
    const converted = convertPastedBox(out)!;
    expect(converted.kind).toBe("table");
    expect(cells(renderMarkdown(converted.replacement))).toEqual([
      ["name", "note", "n"],
      ["a|b", "line one<br>line two", "42"],
      ["x", "y", "7"],
    ]);
  });

  test("sqlite3 pads CJK by characters, so its CJK tables drift and rebuild as layouts", (t) => {
    const out = sqlite(`select '侧栏' as 名称, 12 as 数量 union all select 'ab', 3`);
    if (out === null) return t.skip();
    expect(classifyBoxBlock(out)).toEqual({ kind: "wireframe", reason: "vertical lines drift (2 columns)" });
    const converted = convertPastedBox(out)!;
    expect(converted.kind).toBe("wireframe");
    const spec = parseWireframe(converted.replacement);
    expect(allLines(spec.root).join(" ")).toMatch(/名称.*侧栏.*ab/);
  });

  test("every diagram of the table draws in rsvg-convert, in both palettes", (t) => {
    if (!haveRsvg()) return t.skip();
    const specs = CASES.flatMap((c) => {
      const spec = c.kind === "wireframe" ? boxBlockToWireframe(c.text) : null;
      return spec ? [spec] : [];
    });
    expect(specs.length).toBeGreaterThanOrEqual(6);
    for (const spec of specs) {
      for (const theme of ["light", "dark"] as const) {
        const palette = WIRE_PALETTES[theme];
        const raster = rasterize(renderWireframeSvg(spec, { theme }));
        expect([raster.width, raster.height]).toEqual([spec.w + 20, spec.h + 20]);
        // Node fills cover most of the canvas; frames and text draw in their colours.
        expect(countColour(raster, palette.card) + countColour(raster, palette.bg)).toBeGreaterThan((spec.w * spec.h) / 3);
        expect(countColour(raster, palette.line, 24)).toBeGreaterThan(0);
        if (allLines(spec.root).length > 0) {
          expect(countColour(raster, palette.ink, 40) + countColour(raster, palette.pencil, 40)).toBeGreaterThan(0);
        }
        if (theme === "dark") expect(countDark(raster)).toBeGreaterThan((spec.w * spec.h) / 2);
        else expect(countDark(raster)).toBeLessThan((spec.w * spec.h) / 10);
      }
    }
  });

  test("bars, buttons and text in rsvg-convert", (t) => {
    if (!haveRsvg()) return t.skip();
    const spec = parseWireframe(
      JSON.stringify({ w: 300, h: 120, root: { dir: "col", children: [{ size: 40, kind: "bar", title: "Bar" }, { kind: "button", title: "OK" }] } }),
    );
    const raster = rasterize(renderWireframeSvg(spec));
    const light = WIRE_PALETTES.light;
    expect(countColour(raster, light.bg)).toBeGreaterThan(0);
    expect(countColour(raster, light.band)).toBeGreaterThan(2000);
    // The button is filled with ink.
    expect(countColour(raster, light.ink)).toBeGreaterThan(10000);
  });
});

describe("random box text", () => {
  // Lines built from box-drawing pieces, words and wide characters: whatever comes in, a
  // conversion never throws, and a diagram it inserts always parses (never shows as code).
  test("conversions never throw, and every inserted diagram parses", () => {
    let seed = 0x5eed;
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) % n;
    const pieces = ["┌", "┐", "└", "┘", "├", "┤", "┬", "┴", "┼", "─", "─", "─", "│", "│", "║", "═", "╔", "╝", " ", " ", "  ", "ab", "表格", "x|y"];
    for (let round = 0; round < 400; round++) {
      const lines = Array.from({ length: 1 + random(12) }, () => Array.from({ length: random(30) }, () => pieces[random(pieces.length)]).join(""));
      const text = lines.join("\n");
      try {
        const converted = convertPastedBox(text);
        if (converted?.kind === "wireframe") parseWireframe(converted.replacement);
        if (converted?.kind === "table") expect(renderMarkdown(converted.replacement)).toContain("<table>");
        convertAsciiBlock(text.trim() === "" ? "x" : text, ["auto", "table", "diagram"][round % 3]);
      } catch (error) {
        console.error(`failing input:\n${text}`);
        throw error;
      }
    }
  });
});
