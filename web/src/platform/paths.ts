import type { LanRoute } from "./types";

/** The text after the last "\" or "/"; the whole path when that part is empty. */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/"));
  const tail = path.slice(cut + 1);
  return tail === "" ? path : tail;
}

const LAN_ROUTES: readonly LanRoute[] = ["inbox", "outbox", "pair", "pair-code", "whoami"];

/** `route` when it names a LAN route, else "inbox". */
export function normalizeLanRoute(route: unknown): LanRoute {
  return LAN_ROUTES.includes(route as LanRoute) ? (route as LanRoute) : "inbox";
}
