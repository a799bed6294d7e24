import { randomBytes } from "node:crypto";
import { describe, expect, test } from "vitest";
import { base64ToBytes, bytesToBase64 } from "../../../web/src/util/base64";

describe("base64", () => {
  test.for([
    { name: "empty", bytes: [], text: "" },
    { name: "1-byte tail", bytes: [0], text: "AA==" },
    { name: "2-byte tail", bytes: [0, 1], text: "AAE=" },
    { name: "3 bytes, no tail", bytes: [0, 1, 2], text: "AAEC" },
    { name: "high bytes", bytes: [0xff, 0xfe, 0x80, 0x7f], text: "//6Afw==" },
    { name: "BOM and CRLF", bytes: [0xef, 0xbb, 0xbf, 0x41, 0x0d, 0x0a, 0x42], text: "77u/QQ0KQg==" },
  ])("$name", ({ bytes, text }) => {
    expect(bytesToBase64(new Uint8Array(bytes))).toBe(text);
    expect(Array.from(base64ToBytes(text))).toEqual(bytes);
  });

  test("every byte value round-trips and matches Node's encoder", () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    const text = bytesToBase64(all);
    expect(text).toBe(Buffer.from(all).toString("base64"));
    expect(base64ToBytes(text)).toEqual(all);
  });

  // Larger than one encoding chunk many times over, with an odd length for a tail.
  test("a 10 MB random buffer round-trips", () => {
    const big = new Uint8Array(randomBytes(10 * 1024 * 1024 + 1));
    const text = bytesToBase64(big);
    // Plain comparisons: the matchers' deep equality walks 10 M elements one by one.
    expect(text === Buffer.from(big).toString("base64")).toBe(true);
    expect(Buffer.from(base64ToBytes(text)).equals(big)).toBe(true);
  });

  test("a subarray encodes only its own bytes", () => {
    const view = new Uint8Array([9, 9, 0x4d, 0x61, 0x6e, 9]).subarray(2, 5);
    expect(bytesToBase64(view)).toBe("TWFu");
  });

  test("text that is not base64 throws", () => {
    expect(() => base64ToBytes("ab$d")).toThrow();
  });
});
