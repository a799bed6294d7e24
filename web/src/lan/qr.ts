import { create } from "qrcode/lib/core/qrcode.js";

/// One QR Code symbol, model 2, level M.
export interface QrSymbol {
  /// Modules per side: 4 x version + 17.
  size: number;
  /// `size` rows of `size` values, 1 dark and 0 light.
  modules: number[][];
  /// The mask pattern chosen, 0..7.
  mask: number;
  /// 1..10.
  version: number;
}

/// Options of `qrToSvg`.
export interface QrSvgOptions {
  /// Width and height in pixels. Defaults to 240.
  size?: number;
  /// Defaults to "#ffffff".
  light?: string;
  /// Defaults to "#000000".
  dark?: string;
}

/// Light modules around the symbol on every side.
export const QR_QUIET_ZONE = 4;
/// Bytes that versions 1 to 10 hold in byte mode at level M.
export const QR_BYTE_CAPACITY = [14, 26, 42, 62, 84, 106, 122, 152, 180, 213] as const;
const QR_MAX_VERSION = QR_BYTE_CAPACITY.length;

export const QR_EMPTY_TEXT = "内容为空，无法编码";

/// The smallest version whose capacity holds `byteCount` bytes.
export function chooseQrVersion(byteCount: number): number {
  const index = QR_BYTE_CAPACITY.findIndex((capacity) => byteCount <= capacity);
  if (index < 0) throw new Error(`内容过长：${byteCount} 字节超过版本 ${QR_MAX_VERSION} 在等级 M 下的容量`);
  return index + 1;
}

function rowsOf(matrix: { size: number; data: Uint8Array }): number[][] {
  const rows: number[][] = [];
  for (let y = 0; y < matrix.size; y++) rows.push(Array.from(matrix.data.subarray(y * matrix.size, (y + 1) * matrix.size), (v) => (v ? 1 : 0)));
  return rows;
}

const FINDER_LIKE = [1, 0, 1, 1, 1, 0, 1];

function finderLikeAt(line: readonly number[], at: number): boolean {
  const matches = (offset: number) => FINDER_LIKE.every((v, i) => line[at + offset + i] === v);
  const lightRun = (from: number) => [0, 1, 2, 3].every((i) => line[from + i] === 0);
  return (matches(0) && lightRun(at + 7)) || (lightRun(at) && matches(4));
}

function linePenalty(line: readonly number[]): number {
  let score = 0;
  let run = 1;
  for (let i = 1; i <= line.length; i++) {
    if (i < line.length && line[i] === line[i - 1]) {
      run++;
      continue;
    }
    if (run >= 5) score += 3 + (run - 5);
    run = 1;
  }
  for (let at = 0; at + 11 <= line.length; at++) if (finderLikeAt(line, at)) score += 40;
  return score;
}

/// The standard's four penalty rules, summed: runs, 2 x 2 blocks, finder-like windows inside the
/// symbol (the quiet zone left out) and the balance of dark and light.
export function qrPenalty(modules: readonly (readonly number[])[]): number {
  const height = modules.length;
  const width = height > 0 ? modules[0].length : 0;
  let score = 0;
  for (let y = 0; y < height; y++) score += linePenalty(modules[y]);
  for (let x = 0; x < width; x++) score += linePenalty(modules.map((row) => row[x]));
  let dark = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      dark += modules[y][x];
      if (y + 1 < height && x + 1 < width) {
        const v = modules[y][x];
        if (modules[y][x + 1] === v && modules[y + 1][x] === v && modules[y + 1][x + 1] === v) score += 3;
      }
    }
  }
  const percent = (dark * 100) / (width * height);
  return score + Math.floor(Math.abs(percent - 50) / 5) * 10;
}

/// `text` as a QR Code symbol: UTF-8 bytes in byte mode, level M, the smallest version from 1 to
/// 10 that holds them, and of the eight masks the one with the lowest penalty (the lower mask on
/// equal penalties). Throws on empty text and on more than 213 bytes.
export function encodeQr(text: string): QrSymbol {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length === 0) throw new Error(QR_EMPTY_TEXT);
  const version = chooseQrVersion(bytes.length);
  let best: QrSymbol | null = null;
  let bestPenalty = Infinity;
  for (let mask = 0; mask < 8; mask++) {
    const symbol = create([{ data: bytes, mode: "byte" }], { errorCorrectionLevel: "M", version, maskPattern: mask });
    const modules = rowsOf(symbol.modules);
    const penalty = qrPenalty(modules);
    if (penalty < bestPenalty) {
      bestPenalty = penalty;
      best = { size: symbol.modules.size, modules, mask, version };
    }
  }
  return best as QrSymbol;
}

function attribute(value: string): string {
  return value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
}

/// The symbol as one line of SVG: a light square over symbol and quiet zone, and one path of
/// dark runs, row by row.
export function qrToSvg(symbol: QrSymbol, options: QrSvgOptions = {}): string {
  const size = options.size ?? 240;
  const light = attribute(options.light ?? "#ffffff");
  const dark = attribute(options.dark ?? "#000000");
  const width = symbol.size + 2 * QR_QUIET_ZONE;
  let path = "";
  symbol.modules.forEach((row, y) => {
    for (let x = 0; x < row.length; x++) {
      if (!row[x]) continue;
      let n = 1;
      while (x + n < row.length && row[x + n]) n++;
      path += `M${x + QR_QUIET_ZONE} ${y + QR_QUIET_ZONE}h${n}v1h-${n}z`;
      x += n - 1;
    }
  });
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${width} ${width}" shape-rendering="crispEdges" role="img">` +
    `<rect width="${width}" height="${width}" fill="${light}"/><path d="${path}" fill="${dark}"/></svg>`
  );
}
