import type { DialogFilter } from "./shell-api";

/** Dialog filters by file kind. */
export const FILE_FILTERS: Readonly<Record<string, readonly DialogFilter[]>> = {
  text: [{ name: "Markdown / Text", extensions: ["md", "markdown", "mdown", "txt"] }],
  pdf: [{ name: "PDF", extensions: ["pdf"] }],
};

/** The filters of `kind`, or undefined (no filters) for a kind without any. */
export function filtersFor(kind: string): DialogFilter[] | undefined {
  const filters = Object.prototype.hasOwnProperty.call(FILE_FILTERS, kind) ? FILE_FILTERS[kind] : undefined;
  return filters?.map((f) => ({ name: f.name, extensions: [...f.extensions] }));
}
