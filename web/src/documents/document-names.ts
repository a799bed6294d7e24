import type { DocMode, ViewMode } from "../app/types";
import { baseName } from "../platform/paths";

export { baseName };

/** The extensions that make a file a Markdown document. */
const MARKDOWN_EXTENSIONS: readonly string[] = ["md", "markdown", "mdown"];

/**
 * The lower-cased text after the last "." of a name's last path part; empty when there is
 * no dot or the dot comes first (".bashrc", "README"). "a.tar.gz" gives "gz".
 */
export function fileExtension(name: string): string {
  const tail = name.slice(Math.max(name.lastIndexOf("\\"), name.lastIndexOf("/")) + 1);
  const dot = tail.lastIndexOf(".");
  return dot <= 0 ? "" : tail.slice(dot + 1).toLowerCase();
}

/**
 * "markdown" for the extensions md, markdown and mdown, "plain" for any other extension,
 * and null for a name without one: then the text decides.
 */
export function modeFromFileName(name: string): DocMode | null {
  const ext = fileExtension(name);
  if (ext === "") return null;
  return MARKDOWN_EXTENSIONS.includes(ext) ? "markdown" : "plain";
}

/** The view a document of a mode opens in: Markdown beside its preview, plain text alone. */
export function defaultViewMode(mode: DocMode): ViewMode {
  return mode === "markdown" ? "split" : "edit";
}

// Characters no common file system takes in a name, plus the C0 controls.
const UNSAFE_NAME_CHARS = /[\\/:*?"<>|\u0000-\u001f]/g;

/**
 * A name as a save dialog may propose it: each character that file names cannot hold
 * (the path separators among them) turned into "_", trimmed.
 */
export function cleanFileName(name: string): string {
  return name.replace(UNSAFE_NAME_CHARS, "_").trim();
}

/**
 * The name a save dialog proposes for a document: `cleanFileName` of its name's last path
 * part; ".md" is added when it has no extension, and `untitled` stands in for a name that
 * ends up empty.
 */
export function suggestedSaveName(name: string, untitled: string): string {
  const clean = cleanFileName(name.slice(Math.max(name.lastIndexOf("\\"), name.lastIndexOf("/")) + 1));
  if (fileExtension(clean) !== "") return clean;
  return `${clean || untitled}.md`;
}
