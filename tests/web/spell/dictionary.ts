import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import nspell from "nspell";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

/** The English dictionary's files as the build ships them. */
export const DICTIONARY_DIR = path.join(root, "node_modules", "dictionary-en");

export const affText = () => readFileSync(path.join(DICTIONARY_DIR, "index.aff"), "utf8");
export const dicText = () => readFileSync(path.join(DICTIONARY_DIR, "index.dic"), "utf8");

let shared: ReturnType<typeof nspell> | null = null;

/** The real checker, built once per test file (it takes a few hundred milliseconds). */
export function englishChecker(): ReturnType<typeof nspell> {
  shared ??= nspell(affText(), dicText());
  return shared;
}

/** A checker of its own, for tests that add words. */
export function freshChecker(): ReturnType<typeof nspell> {
  return nspell(affText(), dicText());
}
