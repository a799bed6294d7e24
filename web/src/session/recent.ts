import type { RecentEntry } from "../app/types";
import { parseStoredList } from "../util/json";
import type { SessionHost } from "./host";

/** How many files the File menu lists. */
export const RECENT_MAX = 8;

function isEntry(value: unknown): value is RecentEntry {
  if (typeof value !== "object" || value === null) return false;
  const { path, name } = value as Record<string, unknown>;
  return typeof path === "string" && typeof name === "string";
}

/**
 * The stored recent list: the entries that are objects with a text `path` and `name`, at
 * most eight. Anything that is not a JSON array reads as the empty list.
 */
export function parseRecent(text: string | null | undefined): RecentEntry[] {
  return parseStoredList(text)
    .filter(isEntry)
    .slice(0, RECENT_MAX)
    .map((e) => ({ path: e.path, name: e.name }));
}

/** `entry` first, then the list without its path (compared exactly), cut to `max`. */
export function pushRecent(list: readonly RecentEntry[], entry: RecentEntry, max = RECENT_MAX): RecentEntry[] {
  return [{ path: entry.path, name: entry.name }, ...list.filter((e) => e.path !== entry.path)].slice(0, max);
}

function storeRecent(host: SessionHost): void {
  void host.platform.setPref?.("recent", JSON.stringify(host.state.recent));
  host.renderMenubar?.();
}

/** A newly opened file goes first in the list, which is stored at once. */
export function rememberRecent(host: SessionHost, entry: RecentEntry): void {
  host.state.recent = pushRecent(host.state.recent, entry);
  storeRecent(host);
}

/** Empties the list and stores it as "[]". */
export function clearRecent(host: SessionHost): void {
  host.state.recent = [];
  storeRecent(host);
}
