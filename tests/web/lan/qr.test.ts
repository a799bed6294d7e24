import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import jsQR from "jsqr";
import { afterAll, describe, expect, test } from "vitest";
import { encodeQr, qrPenalty, qrToSvg, QR_QUIET_ZONE, type QrSymbol } from "../../../web/src/lan/qr";

const TOKEN = "0123456789abcdef0123456789abcdef";

function haveTool(tool: string): boolean {
  return spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
}
// With CI=true a missing tool is a failure, not a reason to skip: CI installs them.
const zbarMissing = process.env.CI !== "true" && !(haveTool("zbarimg") && haveTool("rsvg-convert"));

/** The symbol as an RGBA image, quiet zone included, `scale` pixels per module. */
function rgba(symbol: QrSymbol, scale = 4): { data: Uint8ClampedArray; width: number } {
  const modules = symbol.size + 2 * QR_QUIET_ZONE;
  const width = modules * scale;
  const data = new Uint8ClampedArray(width * width * 4).fill(255);
  for (let y = 0; y < symbol.size; y++) {
    for (let x = 0; x < symbol.size; x++) {
      if (!symbol.modules[y][x]) continue;
      for (let dy = 0; dy < scale; dy++) {
        for (let dx = 0; dx < scale; dx++) {
          const at = (((y + QR_QUIET_ZONE) * scale + dy) * width + (x + QR_QUIET_ZONE) * scale + dx) * 4;
          data[at] = data[at + 1] = data[at + 2] = 0;
        }
      }
    }
  }
  return { data, width };
}

const work = mkdtempSync(join(tmpdir(), "qb-qr-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));
let fileCount = 0;

/** What zbar reads as raw bytes from the SVG, rasterised by librsvg. */
function zbarBytes(svg: string): Buffer {
  const base = join(work, `qr${++fileCount}`);
  writeFileSync(`${base}.svg`, svg);
  const convert = spawnSync("rsvg-convert", ["-w", "400", "-h", "400", "-o", `${base}.png`, `${base}.svg`]);
  expect(convert.status, String(convert.stderr)).toBe(0);
  // -Sbinary: the bytes as they are; without it zbar guesses a text encoding (Shift-JIS for CJK).
  const read = spawnSync("zbarimg", ["--quiet", "--raw", "-Sbinary", `${base}.png`]);
  expect(read.status, String(read.stderr)).toBe(0);
  const out = read.stdout as Buffer;
  return out.at(-1) === 0x0a ? out.subarray(0, out.length - 1) : out;
}

const ascii = (n: number) => Array.from({ length: n }, (_, i) => "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36]).join("");

// The two addresses of our survey whose best mask by the standard's penalty rules is not the one
// the package picks by itself; the package would give 4 and 2 here.
const MASK_ROWS = [
  { name: "survey address A", text: "http://192.168.37.226:47200/pair/df3236446a9adbbd1014224878b99bfe", version: 5, mask: 2 },
  { name: "survey address B", text: "http://192.168.159.166:47200/pair/79dcd0ee04347557babecce212533598", version: 5, mask: 4 },
];

const CASES: { name: string; text: string; version: number; mask?: number }[] = [
  { name: "1 byte", text: "a", version: 1 },
  { name: "14 bytes fit version 1", text: ascii(14), version: 1 },
  { name: "15 bytes need version 2", text: ascii(15), version: 2 },
  { name: "26 bytes, version 2", text: ascii(26), version: 2 },
  { name: "42 bytes, version 3", text: ascii(42), version: 3 },
  { name: "62 bytes, version 4", text: ascii(62), version: 4 },
  { name: "the 63-byte pairing address, version 5", text: `http://192.168.1.23:47200/pair/${TOKEN}`, version: 5 },
  { name: "106 bytes, version 6", text: ascii(106), version: 6 },
  { name: "122 bytes, version 7 (version bits)", text: ascii(122), version: 7 },
  { name: "152 bytes, version 8", text: ascii(152), version: 8 },
  { name: "180 bytes, version 9", text: ascii(180), version: 9 },
  { name: "181 bytes, version 10 (16 count bits)", text: ascii(181), version: 10 },
  { name: "213 bytes fit version 10", text: ascii(213), version: 10 },
  { name: "CJK counts 3 bytes a character: 5 characters, version 2", text: "局域网配对", version: 2 },
  { name: "4 CJK characters are 12 bytes, version 1", text: "我的电脑", version: 1 },
  { name: "a pairing address with a CJK name", text: `quillbook://pair?v=1&h=192.168.1.23&p=47200&t=${TOKEN}&n=我的电脑`, version: 6 },
  ...MASK_ROWS,
];

describe("encodeQr", () => {
  test.for(CASES)("$name", ({ text, version, mask }) => {
    const symbol = encodeQr(text);
    expect(symbol.version).toBe(version);
    expect(symbol.size).toBe(4 * version + 17);
    expect(symbol.modules).toHaveLength(symbol.size);
    expect(symbol.modules.every((row) => row.length === symbol.size && row.every((v) => v === 0 || v === 1))).toBe(true);
    if (mask !== undefined) expect(symbol.mask).toBe(mask);
    const bytes = new TextEncoder().encode(text);
    const image = rgba(symbol);
    const decoded = jsQR(image.data, image.width, image.width);
    expect(decoded?.version).toBe(version);
    expect(Buffer.from(decoded?.binaryData ?? [])).toEqual(Buffer.from(bytes));
    // Deterministic: the same text, the same symbol.
    expect(qrToSvg(encodeQr(text))).toBe(qrToSvg(symbol));
  });

  test.skipIf(zbarMissing).for(CASES)("zbar reads $name from the SVG", ({ text }) => {
    expect(zbarBytes(qrToSvg(encodeQr(text), { size: 220 }))).toEqual(Buffer.from(new TextEncoder().encode(text)));
  });

  test.for([
    { name: "empty text", text: "", error: "内容为空，无法编码" },
    { name: "214 bytes", text: ascii(214), error: "内容过长：214 字节超过版本 10 在等级 M 下的容量" },
    { name: "72 CJK characters are 216 bytes", text: "字".repeat(72), error: "内容过长：216 字节超过版本 10 在等级 M 下的容量" },
  ])("$name throws", ({ text, error }) => {
    expect(() => encodeQr(text)).toThrow(error);
  });
});

describe("qrPenalty", () => {
  test.for([
    // 5 x 5 all light: 5 rows and 5 columns of one run of 5 (3 each), 16 blocks (3 each), 0 % dark.
    { name: "all light 5 x 5", modules: Array.from({ length: 5 }, () => [0, 0, 0, 0, 0]), penalty: 30 + 48 + 100 },
    // A checkerboard has no runs or blocks and is half dark.
    { name: "checkerboard 6 x 6", modules: Array.from({ length: 6 }, (_, y) => Array.from({ length: 6 }, (_, x) => (x + y) % 2)), penalty: 0 },
  ])("$name", ({ modules, penalty }) => {
    expect(qrPenalty(modules)).toBe(penalty);
  });

  test.for([
    // No run of 5, no block, 5 of 11 dark (45 %): only the finder-like window counts.
    { name: "the pattern then four light", row: [1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0], penalty: 40 },
    { name: "four light then the pattern", row: [0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1], penalty: 40 },
    // 4 of 11 dark (36 %) is the whole score.
    { name: "the pattern with its middle broken", row: [1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0], penalty: 20 },
    // Two overlapping windows count 40 each, and 5 of 15 dark (33 %) adds 30.
    { name: "light on both sides: two windows", row: [0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0], penalty: 110 },
  ])("finder-like windows: $name", ({ row, penalty }) => {
    expect(qrPenalty([row])).toBe(penalty);
  });
});

describe("qrToSvg", () => {
  test("one line: a light square over symbol and quiet zone, dark runs inside the symbol only", () => {
    const symbol = encodeQr(`http://192.168.1.23:47200/pair/${TOKEN}`);
    const svg = qrToSvg(symbol);
    const w = symbol.size + 8;
    expect(svg).not.toContain("\n");
    expect(svg.startsWith(
      `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="240" viewBox="0 0 ${w} ${w}" shape-rendering="crispEdges" role="img"><rect width="${w}" height="${w}" fill="#ffffff"/><path d="M`,
    )).toBe(true);
    const d = /<path d="([^"]*)" fill="#000000"\/>/.exec(svg)?.[1] ?? "";
    const segments = [...d.matchAll(/M(\d+) (\d+)h(\d+)v1h-(\d+)z/g)];
    expect(segments.map((m) => m[0]).join("")).toBe(d);
    let dark = 0;
    for (const [, x, y, n, back] of segments) {
      expect(n).toBe(back);
      expect(Number(x)).toBeGreaterThanOrEqual(4);
      expect(Number(y)).toBeGreaterThanOrEqual(4);
      expect(Number(x) + Number(n) - 1).toBeLessThanOrEqual(symbol.size + 3);
      expect(Number(y)).toBeLessThanOrEqual(symbol.size + 3);
      dark += Number(n);
    }
    expect(dark).toBe(symbol.modules.flat().filter((v) => v === 1).length);
    expect(qrToSvg(symbol, { size: 220, light: "#eee", dark: "#123" })).toMatch(/width="220" height="220".*fill="#eee".*fill="#123"/);
  });
});
