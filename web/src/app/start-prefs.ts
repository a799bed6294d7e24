import { parsePref, readWordList, START_PREF_KEYS, type PrefValue } from "../shell/prefs";

export { START_PREF_KEYS, readWordList };

export type StartPrefKey = (typeof START_PREF_KEYS)[number];

/** Validated start values: each stored text that passed its rule, else the key's default. */
export type StartPrefs = { -readonly [K in StartPrefKey]: K extends "spellWords" | "spellIgnore" ? string[] : PrefValue<K> };

/**
 * Applies the read rule of each start preference (the shell's preference table) to the stored
 * texts that `get` answers (null or undefined: absent). Bad values are ignored silently.
 */
export function readStartPrefs(get: (key: StartPrefKey) => string | null | undefined): StartPrefs {
  const out = {} as Record<StartPrefKey, unknown>;
  for (const key of START_PREF_KEYS) {
    const value = parsePref(key, get(key) ?? null);
    out[key] = Array.isArray(value) ? [...value] : value;
  }
  return out as StartPrefs;
}
