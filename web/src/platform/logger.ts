import type { PlatformLogger } from "./types";

const consoleLogger: PlatformLogger = (scope, message, detail) => {
  console.error(`[${scope}] ${message}`, detail ?? "");
};

let logger: PlatformLogger = consoleLogger;

/**
 * Routes the platform's own error entries (a failed capture prompt window) to the
 * run log. Defaults to `console.error`; passing null restores that default.
 */
export function setPlatformLogger(fn: PlatformLogger | null): void {
  logger = fn ?? consoleLogger;
}

/** @internal */
export function platformLogError(scope: string, message: string, detail?: string): void {
  logger(scope, message, detail);
}
