import type { DictionaryUrls } from "./dictionary";
import type { Misspelling } from "./words";

// Messages between the page and the spell-checking worker.

/** The page's requests. */
export type SpellRequest =
  /** Load the dictionary; answered once with "loaded". */
  | { type: "load"; urls: DictionaryUrls }
  /** The misspellings of each text (without the page's ignore list); answered with "checked". */
  | { type: "check"; id: number; texts: string[] }
  /** The first suggestions for a word; answered with "suggested". */
  | { type: "suggest"; id: number; word: string }
  /** Accept a word from now on. No answer. */
  | { type: "add"; word: string };

/** The worker's answers. */
export type SpellAnswer =
  | { type: "loaded"; ok: boolean; error?: string }
  | { type: "checked"; id: number; marks: Misspelling[][] }
  | { type: "suggested"; id: number; suggestions: string[] }
  | { type: "failed"; id: number; error: string };

/** How many suggestions a mark offers. */
export const SUGGESTION_COUNT = 5;
