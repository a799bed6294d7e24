import {LanguageDescription, type LanguageSupport} from "@codemirror/language"
import {languages} from "@codemirror/language-data"

/** Fence names that mean another language's name. */
export const CODE_LANG_ALIASES: ReadonlyMap<string, string> = new Map([
  ["py", "python"],
  ["python3", "python"],
  ["rs", "rust"],
  ["md", "markdown"],
  ["mkd", "markdown"],
])

/** Fence names that mean "no language". */
export const PLAIN_CODE_LANGS: ReadonlySet<string> = new Set(["text", "txt", "plain", "plaintext", "none"])

// Keyed by the lower-cased fence name; null: nothing matched or the load
// failed, and it is not tried again.
const loaded = new Map<string, LanguageSupport | null>()
const pending = new Map<string, Promise<LanguageSupport | null>>()

/**
 * Load the CodeMirror language a fence name stands for (exact name or alias
 * in CodeMirror's language list; no fuzzy matching). Resolves to null when
 * nothing matches or the load fails; never rejects. Each name loads once.
 */
export function loadCodeLanguage(name: string): Promise<LanguageSupport | null> {
  const key = name.toLowerCase()
  const started = pending.get(key)
  if (started) return started
  const resolved = PLAIN_CODE_LANGS.has(key) ? "" : CODE_LANG_ALIASES.get(key) ?? key
  const description = resolved ? LanguageDescription.matchLanguageName(languages, resolved, false) : null
  const load = (description ? description.load() : Promise.resolve(null))
    .catch(() => null)
    .then(support => {
      loaded.set(key, support)
      return support
    })
  pending.set(key, load)
  return load
}

/**
 * The language loaded for a fence name: a support, null when it never loads,
 * undefined when no load has finished yet.
 */
export function loadedCodeLanguage(name: string): LanguageSupport | null | undefined {
  return loaded.get(name.toLowerCase())
}
