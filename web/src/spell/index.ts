export { WORD_RE, wordsOf, shouldCheckWord, findMisspellings, type Misspelling, type WordChecker } from "./words";
export { spellLinter, SPELL_DELAY_MS, type SpellContext, type SpellLinterOptions } from "./linter";
export { loadSpeller, localSpeller, startWorkerSpeller, spellAssets, type Speller, type SpellAssets } from "./speller";
export {
  rebuildSpellSet,
  rememberSpellWord,
  spellContext,
  spellExtension,
  applySpellCheck,
  toggleSpellCheck,
  type SpellHost,
  type SpellEditor,
  type SpellListKey,
  type SpellListName,
} from "./spell-app";
export { loadDictionary, isAffixText, isWordListText, readWithXhr, type DictionaryText, type DictionaryUrls } from "./dictionary";
// Auto-correction is a chunk of its own (`./autocorrect-command`), loaded by its command.
