/**
 * A least-recently-used cache bounded by entry count and by total weight
 * (for strings, their length), so a few huge values cannot pin the memory
 * that many small ones would have shared.
 */
export class LruCache<V> {
  private readonly entries = new Map<string, {value: V, weight: number}>()
  private totalWeight = 0

  /**
   * @param maxEntries most entries kept
   * @param maxWeight most total weight kept; defaults to no limit
   * @param weigh weight of one entry; defaults to 1
   */
  constructor(
    readonly maxEntries: number,
    readonly maxWeight: number = Infinity,
    private readonly weigh: (key: string, value: V) => number = () => 1
  ) {}

  /** Number of entries held. */
  get size(): number { return this.entries.size }

  /** The value under `key`, which becomes the most recently used. */
  get(key: string): V | undefined {
    const entry = this.entries.get(key)
    if (!entry) return undefined
    // A Map iterates in insertion order, so re-inserting marks it as newest.
    this.entries.delete(key)
    this.entries.set(key, entry)
    return entry.value
  }

  /**
   * Store `value` under `key`, then evict the oldest entries until both
   * bounds hold. A value heavier than the whole budget is not kept.
   */
  set(key: string, value: V): void {
    const weight = this.weigh(key, value)
    const old = this.entries.get(key)
    if (old) {
      this.entries.delete(key)
      this.totalWeight -= old.weight
    }
    if (weight > this.maxWeight) return
    this.entries.set(key, {value, weight})
    this.totalWeight += weight
    while (this.entries.size > this.maxEntries || this.totalWeight > this.maxWeight) {
      const oldest = this.entries.keys().next().value as string
      this.totalWeight -= this.entries.get(oldest)!.weight
      this.entries.delete(oldest)
    }
  }

  /** Drop every entry. */
  clear(): void {
    this.entries.clear()
    this.totalWeight = 0
  }
}
