/** Something loaded once, on first use (a module of its own chunk, as a rule). */
export interface OnDemand<T> {
  /** Starts the load, or joins the one under way; after a failure the next call tries again. */
  load(): Promise<T>;
  /** What the load gave once it has succeeded, else null. */
  readonly value: T | null;
}

/** Wraps `start` so that it runs once while it succeeds, and again after a failed load. */
export function onDemand<T>(start: () => Promise<T>): OnDemand<T> {
  let value: T | null = null;
  let pending: Promise<T> | null = null;
  return {
    load() {
      pending ??= start().then(
        (loaded) => (value = loaded),
        (error: unknown) => {
          pending = null;
          throw error;
        },
      );
      return pending;
    },
    get value() {
      return value;
    },
  };
}
