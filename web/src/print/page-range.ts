/** What the page-range field asks for. */
export interface PageRangeChoice {
  /** Sorted distinct page numbers from 1, or null for every page. */
  pages: number[] | null;
  invalid: boolean;
}

const ALL_WORDS = new Set(["all", "全部", "全部页"]);
const RANGE_SIGNS = "-–—~";
const BLANKS_AROUND_SIGN = new RegExp(`\\s*([${RANGE_SIGNS}])\\s*`, "g");
const PART_SEPARATORS = /[,，、;；\s]+/;
const SINGLE = /^[0-9]+$/;
const RANGE = new RegExp(`^([0-9]+)[${RANGE_SIGNS}]([0-9]+)$`);

const INVALID: PageRangeChoice = Object.freeze({ pages: null, invalid: true }) as PageRangeChoice;

/**
 * Reads a page-range text such as "1-3,5" against `pageCount` sheets. Empty, "all",
 * "全部" and "全部页" mean every page; only ASCII digits count; one part out of range or
 * malformed makes the whole text invalid.
 */
export function parsePageRange(text: string, pageCount: number): PageRangeChoice {
  const trimmed = text.trim();
  if (trimmed === "" || ALL_WORDS.has(trimmed.toLowerCase())) return { pages: null, invalid: false };
  if (!(pageCount > 0)) return { ...INVALID };
  const parts = trimmed.replace(BLANKS_AROUND_SIGN, "$1").split(PART_SEPARATORS).filter((p) => p !== "");
  const pages = new Set<number>();
  for (const part of parts) {
    if (SINGLE.test(part)) {
      const n = Number(part);
      if (n < 1 || n > pageCount) return { ...INVALID };
      pages.add(n);
      continue;
    }
    const range = RANGE.exec(part);
    if (!range) return { ...INVALID };
    const a = Number(range[1]);
    const b = Number(range[2]);
    if (a < 1 || b < 1 || a > pageCount || b > pageCount || a > b) return { ...INVALID };
    for (let n = a; n <= b; n++) pages.add(n);
  }
  const sorted = [...pages].sort((x, y) => x - y);
  const everyPage = sorted.length === pageCount && sorted[0] === 1 && sorted[sorted.length - 1] === pageCount;
  if (sorted.length === 0 || everyPage) return { pages: null, invalid: false };
  return { pages: sorted, invalid: false };
}
