import type { Extension } from "@codemirror/state";
import type { SpellState } from "../app/types";
import { translate } from "../shell/i18n/translate";
import { spellLinter, type SpellContext } from "./linter";

/** The preference and list that an added or an ignored word goes to. */
export type SpellListKey = "spellWords" | "spellIgnore";
export type SpellListName = "words" | "ignore";

/** What spell checking uses of the editor host. */
export interface SpellEditor {
  setSpellLinter(extension: Extension | null): void;
}

/** What spell checking uses of the `App`. */
export interface SpellHost {
  readonly state: { spell: SpellState };
  readonly editor: SpellEditor;
  readonly platform: { setPref?(key: string, value: string): Promise<void> };
  spellSet: Set<string>;
  spellLinter: Extension | null;
  renderStatusbar(): void;
  renderMenubar(): void;
}

/** `spellSet` anew: every added and ignored word, lower-cased. */
export function rebuildSpellSet(host: SpellHost): void {
  const { words, ignore } = host.state.spell;
  host.spellSet = new Set([...words, ...ignore].map((word) => word.toLowerCase()));
}

/**
 * Appends a word to a list unless the list holds it already (exactly), stores the list
 * under its preference and rebuilds `spellSet`.
 */
export function rememberSpellWord(host: SpellHost, key: SpellListKey, list: SpellListName, word: string): void {
  const current = host.state.spell[list];
  if (current.includes(word)) return;
  const next = [...current, word];
  host.state.spell = { ...host.state.spell, [list]: next };
  void host.platform.setPref?.(key, JSON.stringify(next));
  rebuildSpellSet(host);
}

/** What the marks need, fresh for each check. */
export function spellContext(host: SpellHost): SpellContext {
  return {
    ignore: host.spellSet,
    message: (word) => translate("spell.misspelled", { word }),
    labels: { add: translate("spell.addWord"), ignore: translate("spell.ignore") },
    onAddWord: (word) => rememberSpellWord(host, "spellWords", "words", word),
    onIgnoreWord: (word) => rememberSpellWord(host, "spellIgnore", "ignore", word),
  };
}

/** The editor extension of the marks, built once and kept. */
export function spellExtension(host: SpellHost): Extension {
  host.spellLinter ??= spellLinter(() => spellContext(host));
  return host.spellLinter;
}

/** Puts the marks into the editor while spell checking is on (and takes them out otherwise); redraws the status bar. */
export function applySpellCheck(host: SpellHost): void {
  host.editor.setSpellLinter(host.state.spell.enabled ? spellExtension(host) : null);
  host.renderStatusbar();
}

/** Switches spell checking on or off and stores the choice. */
export function toggleSpellCheck(host: SpellHost): void {
  const enabled = !host.state.spell.enabled;
  host.state.spell = { ...host.state.spell, enabled };
  void host.platform.setPref?.("spellEnabled", enabled ? "on" : "off");
  applySpellCheck(host);
  host.renderMenubar();
}
