import { layoutWireframe, type WireBox } from "./layout";
import { fitText, textPixelWidth } from "./measure";
import { roundTenth, type WireframeSpec, type WireKind } from "./model";

/** The colours of one palette. */
export interface WirePalette {
  /** Canvas. */
  bg: string;
  /** Node fill. */
  card: string;
  /** Fill of kind "bar". */
  band: string;
  /** Frames. */
  line: string;
  /** Text; fill and frame of solid nodes. */
  ink: string;
  /** Text lines. */
  pencil: string;
  /** Text on solid nodes. */
  onSolid: string;
}

export type WirePaletteName = "light" | "dark";

export const WIRE_PALETTES: Readonly<Record<WirePaletteName, Readonly<WirePalette>>> = {
  light: { bg: "#fbf8f1", card: "#fffdf8", band: "#f3eddf", line: "#cfc8ba", ink: "#1a1a1a", pencil: "#6b655d", onSolid: "#fffdf8" },
  dark: { bg: "#1b1d20", card: "#232629", band: "#2a2e33", line: "#3d434a", ink: "#e6e8ea", pencil: "#9aa3ad", onSolid: "#1b1d20" },
};

/** The palette a page theme draws diagrams in: "dark" for the dark theme, "light" for every other. */
export function wirePaletteFor(theme: string | null | undefined): WirePaletteName {
  return theme === "dark" ? "dark" : "light";
}

/** Drawing constants, in pixels. */
export const WIRE_SVG = {
  margin: 10,
  titleSize: 13,
  titleWeight: 600,
  lineSize: 12,
  lineStep: 17,
  lineStepNone: 18,
  dash: "4 3",
  stroke: 1,
} as const;

const RADIUS: Partial<Record<WireKind, number>> = { button: 6, chip: 6, input: 4 };
const DEFAULT_RADIUS = 3;

const FONT_STYLE = "font-family: var(--cjk, 'Segoe UI'), var(--preview-latin, 'Microsoft YaHei'), system-ui, sans-serif";

/** Most drawings the cache keeps; the oldest goes first. */
export const WIRE_SVG_CACHE_SIZE = 64;
const cache = new Map<string, string>();

/** Empties the drawing cache (benchmarks and tests). */
export function clearWireframeSvgCache(): void {
  cache.clear();
}

/** The cached drawing of a spec, if it is held; nothing is drawn. */
export function cachedWireframeSvg(spec: WireframeSpec, options: WireSvgOptions = {}): string | undefined {
  return cache.get(cacheKey(spec, options));
}

function cacheKey(spec: WireframeSpec, options: WireSvgOptions): string {
  const theme = options.theme === "dark" ? "dark" : "light";
  // The label is part of the drawing, so two labels are two entries.
  return theme + "\0" + JSON.stringify(spec) + (options.label !== undefined ? "\0" + options.label : "");
}

/** Number of drawings in the cache. */
export function wireframeSvgCacheSize(): number {
  return cache.size;
}

const ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };

/** Escapes a text for SVG element content and double-quoted attributes. */
export function escapeSvgText(text: string): string {
  return /[&<>"']/.test(text) ? text.replace(/[&<>"']/g, (ch) => ESCAPES[ch]!) : text;
}

/** A number rounded half up to one decimal, in its shortest form ("10", "12.5"). */
export function svgNumber(v: number): string {
  return String(roundTenth(v));
}

export interface WireSvgOptions {
  /** Palette name; defaults to "light". The caller picks it: nothing here reads the page. */
  theme?: WirePaletteName;
  /** Accessible label; defaults to the diagram's title, else "wireframe". */
  label?: string;
}

/**
 * The SVG text of a diagram. Drawings are cached by palette and spec (and label, when
 * one is given), up to {@link WIRE_SVG_CACHE_SIZE}; throws only on a spec the parser
 * would not have produced.
 */
export function renderWireframeSvg(spec: WireframeSpec, options: WireSvgOptions = {}): string {
  const theme: WirePaletteName = options.theme === "dark" ? "dark" : "light";
  const key = cacheKey(spec, options);
  const hit = cache.get(key);
  if (hit !== undefined) return hit;
  const svg = drawSvg(spec, WIRE_PALETTES[theme], options.label);
  if (cache.size >= WIRE_SVG_CACHE_SIZE) cache.delete(cache.keys().next().value as string);
  cache.set(key, svg);
  return svg;
}

function drawSvg(spec: WireframeSpec, palette: WirePalette, label: string | undefined): string {
  const n = svgNumber;
  const W = spec.w + 2 * WIRE_SVG.margin;
  const H = spec.h + 2 * WIRE_SVG.margin;
  const aria = label ?? (spec.title || "wireframe");
  const out: string[] = [
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${n(W)} ${n(H)}" width="${n(W)}" height="${n(H)}" class="wireframe-svg" role="img" aria-label="${escapeSvgText(aria)}" style="${FONT_STYLE}">`,
    `<g transform="translate(${WIRE_SVG.margin},${WIRE_SVG.margin})">`,
    `<rect x="0" y="0" width="${n(spec.w)}" height="${n(spec.h)}" fill="${palette.bg}"/>`,
  ];
  for (const box of layoutWireframe(spec)) drawBox(out, spec, box, palette);
  out.push("</g></svg>");
  return out.join("");
}

function text(out: string[], x: number, y: number, size: number, fill: string, content: string, bold: boolean): void {
  const weight = bold ? ` font-weight="${WIRE_SVG.titleWeight}"` : "";
  out.push(`<text x="${svgNumber(x)}" y="${svgNumber(y)}" font-size="${size}"${weight} fill="${fill}">${escapeSvgText(content)}</text>`);
}

function drawBox(out: string[], spec: WireframeSpec, box: WireBox, palette: WirePalette): void {
  const n = svgNumber;
  const { node, x, y, w, h, kind, solid } = box;
  const fill = solid ? palette.ink : kind === "bar" ? palette.band : palette.card;
  const frame = solid ? palette.ink : palette.line;
  const ink = solid ? palette.onSolid : palette.ink;
  const none = kind === "none";

  if (!none) {
    const dash = node.dashed ? ` stroke-dasharray="${WIRE_SVG.dash}"` : "";
    out.push(
      `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}" rx="${RADIUS[kind] ?? DEFAULT_RADIUS}" fill="${fill}" stroke="${frame}" stroke-width="${WIRE_SVG.stroke}"${dash}/>`,
    );
    if (spec.double && w > 10 && h > 10) {
      const line = (x1: number, y1: number, x2: number, y2: number) =>
        out.push(`<line x1="${n(x1)}" y1="${n(y1)}" x2="${n(x2)}" y2="${n(y2)}" stroke="${frame}" stroke-width="${WIRE_SVG.stroke}"/>`);
      // Only the edges on the canvas border get the inner line, as a double outer frame.
      if (x <= 2) line(x + 3, y + 3, x + 3, y + h - 3);
      if (y <= 2) line(x + 3, y + 3, x + w - 3, y + 3);
      if (x + w >= spec.w - 3) line(x + w - 3, y + 3, x + w - 3, y + h - 3);
      if (y + h >= spec.h - 3) line(x + 3, y + h - 3, x + w - 3, y + h - 3);
    }
  }

  const width = Math.max(0, w - 20);
  let baseline = none ? y + 14 : y + 18;
  if (node.title) {
    if (node.titleOn === "edge") {
      const title = fitText(node.title, Math.max(0, w - 24), WIRE_SVG.titleSize);
      const plate = textPixelWidth(title, WIRE_SVG.titleSize) + 10;
      out.push(`<rect x="${n(x + 7)}" y="${n(y - 9)}" width="${n(plate)}" height="18" fill="${solid ? palette.ink : fill}"/>`);
      text(out, x + 12, y + 4, WIRE_SVG.titleSize, ink, title, true);
      baseline = none ? y + 14 : y + 26;
    } else {
      text(out, x + 10, baseline, WIRE_SVG.titleSize, ink, fitText(node.title, width, WIRE_SVG.titleSize), true);
      baseline += 21;
    }
  }
  const step = none ? WIRE_SVG.lineStepNone : WIRE_SVG.lineStep;
  for (const line of node.lines ?? []) {
    if (baseline - 2 > y + h) break;
    text(out, x + 10, baseline, WIRE_SVG.lineSize, solid ? palette.onSolid : palette.pencil, fitText(line, width, WIRE_SVG.lineSize), false);
    baseline += step;
  }
}
