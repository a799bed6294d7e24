import { DOMParser, type Element as XmlElement } from "@xmldom/xmldom";
import { beforeEach, describe, expect, test } from "vitest";
import { renderMarkdown, renderOptions } from "../../../web/src/markdown";
import { IncrementalRenderer } from "../../../web/src/markdown/incremental";
import {
  cachedWireframeSvg,
  clearWireframeSvgCache,
  installWireframeFences,
  parseWireframe,
  renderWireframeFence,
  renderWireframeSvg,
  resetWireframeFailures,
  setWireframeFailureLog,
  setWireframeRendering,
  WIRE_PALETTES,
  WIRE_TEMPLATE,
  wireframeSvgCacheSize,
} from "../../../web/src/wireframe";

const light = WIRE_PALETTES.light;

/** Parses SVG text as strict XML; any well-formedness error fails the test. */
export function parseSvg(svg: string): XmlElement {
  const doc = new DOMParser({
    onError: (level, message) => {
      throw new Error(`${level}: ${message}`);
    },
  }).parseFromString(svg, "image/svg+xml");
  return doc.documentElement as XmlElement;
}

const all = (root: XmlElement, tag: string) => Array.from(root.getElementsByTagName(tag));
const attrs = (el: XmlElement, ...names: string[]) => Object.fromEntries(names.map((n) => [n, el.getAttribute(n)]));
const texts = (root: XmlElement) => all(root, "text").map((t) => t.textContent);

const spec = (root: object, extra: object = {}) => parseWireframe(JSON.stringify({ w: 300, h: 120, pad: 0, gap: 0, root, ...extra }));

beforeEach(() => clearWireframeSvgCache());

describe("renderWireframeSvg", () => {
  test("the frame: size with margins, label, font stack and the canvas", () => {
    const svg = parseSvg(renderWireframeSvg(spec({ kind: "none" }, { title: "Plan" })));
    expect(attrs(svg, "viewBox", "width", "height", "class", "role", "aria-label")).toEqual({
      viewBox: "0 0 320 140",
      width: "320",
      height: "140",
      class: "wireframe-svg",
      role: "img",
      "aria-label": "Plan",
    });
    expect(svg.getAttribute("style")).toBe("font-family: var(--cjk, 'Segoe UI'), var(--preview-latin, 'Microsoft YaHei'), system-ui, sans-serif");
    const group = all(svg, "g")[0]!;
    expect(group.getAttribute("transform")).toBe("translate(10,10)");
    // Kind "none" draws no frame: the canvas is the only rectangle.
    expect(all(svg, "rect").map((r) => attrs(r, "x", "y", "width", "height", "fill"))).toEqual([
      { x: "0", y: "0", width: "300", height: "120", fill: light.bg },
    ]);
  });

  test("solid, bar and dashed nodes, radii and shortest numbers", () => {
    const svg = parseSvg(
      renderWireframeSvg(
        spec({
          kind: "none",
          children: [
            { size: 100.25, kind: "button", title: "Go", lines: ["now"] },
            { size: 100, kind: "bar", dashed: true },
            { kind: "input" },
          ],
        }),
      ),
    );
    const [, button, bar, input] = all(svg, "rect");
    expect(attrs(button!, "x", "width", "rx", "fill", "stroke", "stroke-dasharray")).toEqual({
      x: "0",
      width: "100.3",
      rx: "6",
      fill: light.ink,
      stroke: light.ink,
      "stroke-dasharray": null,
    });
    expect(attrs(bar!, "rx", "fill", "stroke", "stroke-dasharray")).toEqual({ rx: "3", fill: light.band, stroke: light.line, "stroke-dasharray": "4 3" });
    expect(input!.getAttribute("rx")).toBe("4");
    const [title, line] = all(svg, "text");
    expect(attrs(title!, "x", "y", "font-size", "font-weight", "fill")).toEqual({ x: "10", y: "18", "font-size": "13", "font-weight": "600", fill: light.onSolid });
    expect(attrs(line!, "y", "font-size", "font-weight", "fill")).toEqual({ y: "39", "font-size": "12", "font-weight": null, fill: light.onSolid });
  });

  test("an edge title sits on a plate over the frame; lines follow 26 px down", () => {
    const svg = parseSvg(renderWireframeSvg(spec({ x: 20, y: 30, w: 200, h: 80, title: "Edge", titleOn: "edge", lines: ["a"] })));
    const plate = all(svg, "rect")[2]!;
    // 4 columns × 13 × 0.52 = 27.04 px of text, 10 px of room around it.
    expect(attrs(plate, "x", "y", "width", "height", "fill")).toEqual({ x: "27", y: "21", width: "37", height: "18", fill: light.card });
    const [title, line] = all(svg, "text");
    expect(attrs(title!, "x", "y")).toEqual({ x: "32", y: "34" });
    expect(attrs(line!, "x", "y", "fill")).toEqual({ x: "30", y: "56", fill: light.pencil });
  });

  test("long texts end in an ellipsis; lines below the box are left out", () => {
    const svg = parseSvg(
      renderWireframeSvg(spec({ h: 60, x: 0, y: 0, w: 100, title: "A much too long title", lines: ["one", "two", "three", "four"] })),
    );
    const shown = texts(svg);
    expect(shown[0]).toMatch(/^A much.*…$/);
    // Baselines 39 and 56 fit a 60 px box (b − 2 ≤ 60); 73 does not.
    expect(shown.slice(1)).toEqual(["one", "two"]);
  });

  test("double frames add an inner line along the canvas edges only", () => {
    const svg = parseSvg(renderWireframeSvg(spec({ kind: "none", children: [{ size: 150 }, {}] }, { double: true })));
    const lines = all(svg, "line").map((l) => attrs(l, "x1", "y1", "x2", "y2"));
    // The left child touches left, top and bottom; the right one top, right and bottom.
    expect(lines).toHaveLength(6);
    expect(lines).toContainEqual({ x1: "3", y1: "3", x2: "3", y2: "117" });
    expect(lines).toContainEqual({ x1: "297", y1: "3", x2: "297", y2: "117" });
    expect(lines).not.toContainEqual(expect.objectContaining({ x1: "147" }));
  });

  test("the dark palette", () => {
    const svg = parseSvg(renderWireframeSvg(spec({ title: "T" }), { theme: "dark" }));
    const [canvas, node] = all(svg, "rect");
    expect(canvas!.getAttribute("fill")).toBe(WIRE_PALETTES.dark.bg);
    expect(node!.getAttribute("fill")).toBe(WIRE_PALETTES.dark.card);
    expect(all(svg, "text")[0]!.getAttribute("fill")).toBe(WIRE_PALETTES.dark.ink);
  });

  test("outside text stays text: markup and quotes are escaped", () => {
    const hostile = `<script>alert("x")</script>`;
    const raw = renderWireframeSvg(spec({ title: hostile, lines: [`it's "quoted" & <b>`] }, { title: `"><svg onload=1>` }));
    const svg = parseSvg(raw);
    expect(all(svg, "script")).toHaveLength(0);
    expect(all(svg, "b")).toHaveLength(0);
    expect(svg.getAttribute("aria-label")).toBe(`"><svg onload=1>`);
    expect(texts(svg)).toEqual([expect.stringMatching(/^<script>/), `it's "quoted" & <b>`]);
    expect(raw).toContain("&apos;");
  });

  test("the cache keeps 64 drawings and drops the oldest first", () => {
    const specs = Array.from({ length: 65 }, (_, i) => spec({ title: `n${i}` }));
    const first = renderWireframeSvg(specs[0]!);
    for (const s of specs.slice(1, 64)) renderWireframeSvg(s);
    expect(wireframeSvgCacheSize()).toBe(64);
    // A hit does not make an entry younger.
    expect(renderWireframeSvg(specs[0]!)).toBe(first);
    renderWireframeSvg(specs[64]!);
    expect(wireframeSvgCacheSize()).toBe(64);
    expect(cachedWireframeSvg(specs[0]!)).toBeUndefined();
    expect(cachedWireframeSvg(specs[1]!)).toBeDefined();
    expect(cachedWireframeSvg(specs[0]!, { theme: "dark" })).toBeUndefined();
  });

  test("a label is part of the drawing", () => {
    const s = spec({});
    expect(parseSvg(renderWireframeSvg(s)).getAttribute("aria-label")).toBe("wireframe");
    expect(parseSvg(renderWireframeSvg(s, { label: "Mine" })).getAttribute("aria-label")).toBe("Mine");
  });
});

describe("the fence renderer", () => {
  const logs: unknown[][] = [];
  beforeEach(() => {
    logs.length = 0;
    resetWireframeFailures();
    setWireframeRendering(true);
    setWireframeFailureLog((...entry) => logs.push(entry));
    return () => setWireframeFailureLog(null);
  });
  const context = { lineEnd: 14, palette: "light" as const };

  test("a diagram becomes a figure with its source lines, drawing and escaped caption", () => {
    const html = renderWireframeFence("Wire", JSON.stringify({ w: 10, h: 10, root: {}, title: 'a<b>&"c"' }), 3, context)!;
    expect(html.endsWith("</figure>\n")).toBe(true);
    const figure = parseSvg(html.trim().replace(/&apos;/g, "'"));
    expect(attrs(figure, "class", "data-line", "data-line-end")).toEqual({ class: "wireframe", "data-line": "3", "data-line-end": "14" });
    expect(all(figure, "svg")).toHaveLength(1);
    expect(all(figure, "figcaption")[0]!.textContent).toBe('a<b>&"c"');
    expect(html).toContain("<figcaption>a&lt;b&gt;&amp;&quot;c&quot;</figcaption>");
  });

  test.for([
    { name: "another language", lang: "json", content: WIRE_TEMPLATE },
    { name: "a blank body", lang: "wiredsl", content: " \n " },
  ])("$name is left to the code block", ({ lang, content }) => {
    expect(renderWireframeFence(lang, content, 0, context)).toBeNull();
    expect(logs).toEqual([]);
  });

  test("switched off, diagrams are code blocks", () => {
    setWireframeRendering(false);
    expect(renderWireframeFence("wire", WIRE_TEMPLATE, 0, context)).toBeNull();
    setWireframeRendering(true);
    expect(renderWireframeFence("wire", WIRE_TEMPLATE, 0, context)).not.toBeNull();
  });

  test("a broken diagram falls back and is logged once per distinct text", () => {
    for (let i = 0; i < 10; i++) expect(renderWireframeFence("wire", '{"w": 1}', 0, context)).toBeNull();
    expect(logs).toHaveLength(1);
    expect(logs[0]!.slice(0, 2)).toEqual(["wireframe", "DSL 渲染失败，已回退为代码块"]);
    expect(String(logs[0]![2])).toContain("h must be a finite number");
    // Past 20 remembered texts the memory starts over.
    for (let i = 0; i < 20; i++) renderWireframeFence("wire", `{"w": ${i + 100}}`, 0, context);
    renderWireframeFence("wire", '{"w": 1}', 0, context);
    expect(logs).toHaveLength(22);
  });

  test("in the Markdown pipeline, with the palette the render was asked for", () => {
    installWireframeFences();
    installWireframeFences();
    const md = "# A\n\n```wire\n" + WIRE_TEMPLATE + "\n```\n\ntext\n";
    const html = renderMarkdown(md, renderOptions(true, "dark"));
    expect(html.match(/<figure/g)).toHaveLength(1);
    expect(html).toMatch(/<figure class="wireframe" data-line="2" data-line-end="21"><svg/);
    expect(html).toContain(`fill="${WIRE_PALETTES.dark.bg}"`);
    expect(renderMarkdown(md)).toContain(`fill="${light.bg}"`);
    // The preview is rendered block by block: the figure with its SVG is one block.
    const blocks = new IncrementalRenderer().render(md, renderOptions(true, "dark")).added;
    expect(blocks.map((b) => b.slice(0, 7))).toEqual(["<h1 dat", "<figure", "<p data"]);
    expect(blocks.join("")).toBe(html);
    // The switch travels with the text too, for a render where the page's own switch is out of reach.
    expect(renderMarkdown(md, { ...renderOptions(true), diagrams: false })).toContain('<pre data-line="2" data-line-end="21" data-lang="wire">');
    setWireframeRendering(false);
    expect(renderMarkdown(md)).toContain('<pre data-line="2" data-line-end="21" data-lang="wire">');
  });
});
