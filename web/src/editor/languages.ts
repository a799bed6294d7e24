import { LanguageDescription, type LanguageSupport } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { onDemand } from "../util/on-demand";
// The preview's fence-name rules, without the rest of its pipeline (KaTeX, markdown-it).
import { CODE_LANG_ALIASES, PLAIN_CODE_LANGS } from "../markdown/code-languages";

function baseName(fileName: string): string {
  const base = fileName.slice(Math.max(fileName.lastIndexOf("/"), fileName.lastIndexOf("\\")) + 1);
  return base || fileName;
}

/**
 * The entry of CodeMirror's language list whose file-name pattern or extension
 * matches the name (only the part after the last "/" or "\" counts), or null. An
 * extension written in capitals matches its lower-case entry too ("MAIN.CPP").
 */
export function languageForFile(fileName: string): LanguageDescription | null {
  const base = baseName(fileName);
  return LanguageDescription.matchFilename(languages, base) ?? LanguageDescription.matchFilename(languages, base.toLowerCase());
}

/** The name of the language a file's name stands for, or null (the status bar shows it). */
export function languageNameForFile(fileName: string): string | null {
  return languageForFile(fileName)?.name ?? null;
}

/**
 * The language of a fenced block's info string (its first word), resolved as the
 * preview resolves it, so that both panes agree on which fences are highlighted.
 */
export function fenceLanguage(info: string): LanguageDescription | null {
  const key = info.trim().split(/\s+/, 1)[0].toLowerCase();
  if (!key || PLAIN_CODE_LANGS.has(key)) return null;
  return LanguageDescription.matchLanguageName(languages, CODE_LANG_ALIASES.get(key) ?? key, false);
}

const markdownLoader = onDemand(() =>
  import("@codemirror/lang-markdown").then(({ markdown }) => markdown({ codeLanguages: fenceLanguage })),
);

/**
 * CodeMirror's Markdown support with its defaults (CommonMark, list continuation
 * keys, HTML tag completion, URL pasted over a selection becomes a link), fences
 * highlighted in their language, loaded on first use (with the HTML, CSS and JavaScript
 * parsers it brings, it is no part of the start). One instance for all tabs: switching
 * between Markdown documents then keeps the same language. A failed load is tried again
 * at the next call.
 */
export function loadMarkdownSupport(): Promise<LanguageSupport> {
  return markdownLoader.load();
}

/** The Markdown support once it has loaded (see `loadMarkdownSupport`), else null. */
export function markdownSupport(): LanguageSupport | null {
  return markdownLoader.value;
}
