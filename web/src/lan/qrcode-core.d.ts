// The encoder core of the `qrcode` package, which ships no types of its own.
declare module "qrcode/lib/core/qrcode.js" {
  interface BitMatrix {
    size: number;
    data: Uint8Array;
    reservedBit: Uint8Array;
  }
  interface QRCodeSymbol {
    modules: BitMatrix;
    version: number;
    maskPattern: number;
  }
  interface CreateOptions {
    errorCorrectionLevel?: "L" | "M" | "Q" | "H";
    version?: number;
    maskPattern?: number;
  }
  export function create(data: { data: Uint8Array | string; mode: "byte" }[], options?: CreateOptions): QRCodeSymbol;
}
