import {expect, test} from "vitest"
import {LruCache} from "../../../web/src/markdown/lru"

test("evicts the least recently used entry beyond the entry bound", () => {
  const cache = new LruCache<number>(2)
  cache.set("a", 1)
  cache.set("b", 2)
  cache.get("a")
  cache.set("c", 3)
  expect([cache.get("a"), cache.get("b"), cache.get("c")]).toEqual([1, undefined, 3])
})

test("keeps the total weight within its bound", () => {
  const cache = new LruCache<string>(100, 10, (_key, value) => value.length)
  cache.set("a", "xxxx")
  cache.set("b", "yyyy")
  cache.set("b", "yy")
  cache.set("c", "zzzz")
  expect([cache.get("a"), cache.get("b"), cache.get("c")]).toEqual(["xxxx", "yy", "zzzz"])
  cache.set("d", "wwww")
  expect(cache.get("a")).toBeUndefined()
  cache.set("huge", "x".repeat(11))
  expect(cache.get("huge")).toBeUndefined()
  expect(cache.size).toBe(3)
})
