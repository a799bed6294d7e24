// Draws SVG with librsvg's rsvg-convert and reads the pixels back, so tests see what a
// real SVG consumer makes of the renderer's output.
import { spawnSync } from "node:child_process";
import { inflateSync } from "node:zlib";

/** Whether rsvg-convert is installed; with CI=true its absence fails instead of skipping. */
export function haveRsvg(): boolean {
  const found = spawnSync("sh", ["-c", "command -v rsvg-convert"]).status === 0;
  if (!found && process.env.CI === "true") throw new Error("rsvg-convert (librsvg2-bin) is not installed");
  return found;
}

export interface Raster {
  width: number;
  height: number;
  /** RGBA, 4 bytes a pixel, rows top to bottom. */
  data: Uint8Array;
}

/** Rasterises SVG text; throws with rsvg-convert's message when it refuses the SVG. */
export function rasterize(svg: string): Raster {
  const run = spawnSync("rsvg-convert", ["--format=png"], { input: svg, maxBuffer: 64 * 1024 * 1024 });
  if (run.status !== 0) throw new Error(`rsvg-convert failed: ${run.stderr.toString()}`);
  return decodePng(run.stdout);
}

/** Decodes an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes). */
export function decodePng(png: Buffer): Raster {
  let offset = 8;
  let width = 0;
  let height = 0;
  const idat: Buffer[] = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString("latin1", offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 6 || body[12] !== 0) throw new Error("only 8-bit RGBA non-interlaced PNG is read here");
    } else if (type === "IDAT") idat.push(body);
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const data = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]!;
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? data[y * stride + x - 4]! : 0;
      const b = y > 0 ? data[(y - 1) * stride + x]! : 0;
      const c = x >= 4 && y > 0 ? data[(y - 1) * stride + x - 4]! : 0;
      let v = line[x]!;
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      data[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, data };
}

/** How many opaque pixels lie within `tolerance` of `hex` in each channel. */
export function countColour(raster: Raster, hex: string, tolerance = 2): number {
  const rgb = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  let count = 0;
  for (let i = 0; i < raster.data.length; i += 4) {
    if (raster.data[i + 3]! < 250) continue;
    if (rgb.every((v, k) => Math.abs(raster.data[i + k]! - v) <= tolerance)) count++;
  }
  return count;
}

/** How many opaque pixels are dark (every channel below 64). */
export function countDark(raster: Raster): number {
  let count = 0;
  for (let i = 0; i < raster.data.length; i += 4) {
    if (raster.data[i + 3]! >= 250 && raster.data[i]! < 64 && raster.data[i + 1]! < 64 && raster.data[i + 2]! < 64) count++;
  }
  return count;
}
