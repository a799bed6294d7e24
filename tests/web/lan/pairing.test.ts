import { describe, expect, test } from "vitest";
import {
  buildPairingLink,
  checkPairCode,
  generatePairCode,
  openPairCodeWindow,
  pairCodeWindowOpen,
  pairPageUrl,
  parseHostPort,
  parsePairCodeRequest,
  PAIR_CODE_TTL_MS,
  type PairCodeWindow,
} from "../../../web/src/lan";

/** A random source that answers `values` in turn. */
function draws(...values: number[]) {
  let i = 0;
  const draw = () => values[i++];
  return Object.assign(draw, { count: () => i });
}

describe("pairing codes", () => {
  test.for([
    { name: "leading zeros are kept", values: [123], code: "000123", count: 1 },
    { name: "the value modulo a million", values: [4_293_999_999], code: "999999", count: 1 },
    { name: "a draw of 4,294,000,000 is drawn again", values: [4_294_000_000, 5], code: "000005", count: 2 },
    { name: "the largest draw is drawn again", values: [4_294_967_295, 4_294_500_000, 42], code: "000042", count: 3 },
  ])("$name", ({ values, code, count }) => {
    const draw = draws(...values);
    expect(generatePairCode(draw)).toBe(code);
    expect(draw.count()).toBe(count);
  });

  test("the page's own random source gives six digits", () => {
    for (let i = 0; i < 20; i++) expect(generatePairCode()).toMatch(/^[0-9]{6}$/);
  });

  const body = (code: unknown) => JSON.stringify({ code });
  const window = (): PairCodeWindow => openPairCodeWindow(1000, draws(123456));

  test("the right code is accepted, trimmed, and keeps the window open", () => {
    const w = window();
    expect(checkPairCode(w, body("  123456 "), 1000)).toEqual({ accepted: true });
    expect(checkPairCode(w, body("123456"), 1000 + PAIR_CODE_TTL_MS)).toEqual({ accepted: true });
  });

  test("four wrong codes and then the right one pair; five close the window for good", () => {
    let w: PairCodeWindow | null = window();
    for (let i = 1; i <= 4; i++) {
      const verdict = checkPairCode(w, body("000000"), 2000);
      expect(verdict).toEqual({ accepted: false, window: { code: "123456", expiresAt: 1000 + PAIR_CODE_TTL_MS, attempts: i } });
      w = verdict.accepted ? w : verdict.window;
    }
    expect(checkPairCode(w, body("123456"), 2000)).toEqual({ accepted: true });
    const fifth = checkPairCode(w, body("000000"), 2000);
    expect(fifth).toEqual({ accepted: false, window: null });
    expect(checkPairCode(null, body("123456"), 2000)).toEqual({ accepted: false, window: null });
  });

  test.for([
    { name: "a number", request: body(123456) },
    { name: "not JSON", request: "123456" },
    { name: "no code", request: "{}" },
    { name: "an empty code", request: body("") },
    { name: "an array body", request: "[\"123456\"]" },
    { name: "one digit short", request: body("12345") },
  ])("$name is refused and counts as a try", ({ request }) => {
    const verdict = checkPairCode(window(), request, 2000);
    expect(verdict).toEqual({ accepted: false, window: expect.objectContaining({ attempts: 1 }) });
  });

  test("the right code 3 minutes and 1 ms after opening is refused and counts", () => {
    const w = window();
    expect(pairCodeWindowOpen(w, 1000 + PAIR_CODE_TTL_MS)).toBe(true);
    expect(pairCodeWindowOpen(w, 1001 + PAIR_CODE_TTL_MS)).toBe(false);
    expect(checkPairCode(w, body("123456"), 1001 + PAIR_CODE_TTL_MS)).toEqual({
      accepted: false,
      window: { ...w, attempts: 1 },
    });
  });

  test("the code field is read as trimmed text only", () => {
    expect(parsePairCodeRequest('{"code":" 042 "}')).toBe("042");
    expect(parsePairCodeRequest('{"code":42}')).toBeNull();
    expect(parsePairCodeRequest("nope")).toBeNull();
  });
});

describe("addresses and links", () => {
  test.for([
    { text: "192.168.1.9", expected: { host: "192.168.1.9", port: 47200 } },
    { text: " 192.168.1.9:8000 ", expected: { host: "192.168.1.9", port: 8000 } },
    { text: "My-PC.local:47200", expected: { host: "My-PC.local", port: 47200 } },
    { text: "host :80", expected: { host: "host", port: 80 } },
    { text: "", expected: null },
    { text: "   ", expected: null },
    { text: ":80", expected: null },
    { text: "a:0", expected: null },
    { text: "a:65536", expected: null },
    { text: "a:65535", expected: { host: "a", port: 65535 } },
    { text: "a:b", expected: null },
    { text: "-pc", expected: null },
    { text: "pc-.lan", expected: null },
    { text: "a..b", expected: null },
    { text: "evil.example/x", expected: null },
    { text: "user@host", expected: null },
    { text: "[::1]:80", expected: null },
    { text: "a".repeat(254), expected: null },
    { text: `${"a".repeat(63)}.${"b".repeat(63)}.${"c".repeat(63)}.${"d".repeat(61)}`, expected: { host: `${"a".repeat(63)}.${"b".repeat(63)}.${"c".repeat(63)}.${"d".repeat(61)}`, port: 47200 } },
  ])("parseHostPort($text)", ({ text, expected }) => {
    expect(parseHostPort(text)).toEqual(expected);
  });

  test.for([
    {
      name: "plain",
      target: { host: "192.168.1.23", port: 47200, token: "0123456789abcdef0123456789abcdef", name: "Desk" },
      link: "quillbook://pair?v=1&h=192.168.1.23&p=47200&t=0123456789abcdef0123456789abcdef&n=Desk",
      page: "http://192.168.1.23:47200/pair/0123456789abcdef0123456789abcdef",
    },
    {
      name: "a name with blanks, & and CJK is encoded",
      target: { host: "pc.lan", port: 8000, token: "t", name: "我的 电脑&x=1" },
      link: "quillbook://pair?v=1&h=pc.lan&p=8000&t=t&n=%E6%88%91%E7%9A%84%20%E7%94%B5%E8%84%91%26x%3D1",
      page: "http://pc.lan:8000/pair/t",
    },
  ])("$name", ({ target, link, page }) => {
    expect(buildPairingLink(target)).toBe(link);
    expect(pairPageUrl(target)).toBe(page);
  });
});
