import { translate } from "../shell/i18n/translate";
import type { DialogFilter } from "./shell-api";

/** Dialog filters by file kind; a name that is a text key is shown in the interface language. */
export const FILE_FILTERS: Readonly<Record<string, readonly DialogFilter[]>> = {
  text: [{ name: "Markdown / Text", extensions: ["md", "markdown", "mdown", "txt"] }],
  pdf: [{ name: "PDF", extensions: ["pdf"] }],
  image: [{ name: "dialog.imageFiles", extensions: ["png", "jpg", "jpeg", "webp", "gif", "bmp"] }],
};

/** The filters of `kind`, or undefined (no filters) for a kind without any. */
export function filtersFor(kind: string): DialogFilter[] | undefined {
  const filters = Object.prototype.hasOwnProperty.call(FILE_FILTERS, kind) ? FILE_FILTERS[kind] : undefined;
  return filters?.map((f) => ({ name: translate(f.name), extensions: [...f.extensions] }));
}

/**
 * The filters of the save dialog for documents: the "text" filter, whose default extension
 * is `defaultExtension` ("md" unless given), then every file, which keeps a typed name such
 * as "Makefile" as it is.
 */
export function saveFiltersFor(defaultExtension = "md"): DialogFilter[] {
  const text = FILE_FILTERS.text.map((f) => ({ name: f.name, extensions: [...f.extensions], defaultExtension }));
  return [...text, { name: translate("dialog.allFiles"), extensions: ["*"] }];
}
