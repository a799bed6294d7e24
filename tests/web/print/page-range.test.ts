import { expect, test } from "vitest";
import { parsePageRange } from "../../../web/src/print/page-range";

test.for([
  { name: "a range and a page", text: "1-3,5", count: 10, pages: [1, 2, 3, 5], invalid: false },
  { name: "blanks around a tilde, out of order", text: "5, 3 ~ 4", count: 10, pages: [3, 4, 5], invalid: false },
  { name: "a range that runs backwards", text: "3-1", count: 10, pages: null, invalid: true },
  { name: "page 0", text: "0", count: 10, pages: null, invalid: true },
  { name: "past the last page", text: "11", count: 10, pages: null, invalid: true },
  { name: "every page as a range", text: "1-10", count: 10, pages: null, invalid: false },
  { name: "the word for all", text: "全部", count: 10, pages: null, invalid: false },
  { name: "all, in any case", text: " ALL ", count: 10, pages: null, invalid: false },
  { name: "全部页", text: "全部页", count: 3, pages: null, invalid: false },
  { name: "a full-width digit is no digit", text: "１", count: 10, pages: null, invalid: true },
  { name: "full-width comma, ideographic comma, full-width semicolon", text: "2，4、6；8", count: 10, pages: [2, 4, 6, 8], invalid: false },
  { name: "en and em dashes join ranges", text: "1–2, 4 — 5", count: 10, pages: [1, 2, 4, 5], invalid: false },
  { name: "two range signs in one part", text: "1-3-5", count: 10, pages: null, invalid: true },
  { name: "duplicates and overlaps collapse", text: "2,2,1-2", count: 5, pages: [1, 2], invalid: false },
  { name: "an empty field prints every page", text: "", count: 4, pages: null, invalid: false },
  { name: "an empty field is valid even without sheets", text: "", count: 0, pages: null, invalid: false },
  { name: "a page of nothing", text: "1", count: 0, pages: null, invalid: true },
  { name: "separators only", text: " , ;", count: 4, pages: null, invalid: false },
  { name: "a word", text: "first", count: 4, pages: null, invalid: true },
  { name: "a huge number", text: "99999999999999999999", count: 4, pages: null, invalid: true },
])("$name: $text of $count", ({ text, count, pages, invalid }) => {
  expect(parsePageRange(text, count)).toEqual({ pages, invalid });
});
