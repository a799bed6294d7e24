import { describe, expect, test } from "vitest";
import { onDemand } from "../../../web/src/util/on-demand";

describe("onDemand", () => {
  test("loads once while it succeeds; calls during the load share it", async () => {
    let starts = 0;
    const loader = onDemand(async () => ++starts);
    expect(loader.value).toBeNull();
    const [a, b] = await Promise.all([loader.load(), loader.load()]);
    expect([a, b, await loader.load(), loader.value, starts]).toEqual([1, 1, 1, 1, 1]);
  });

  test("a failed load leaves no value and is tried again at the next call", async () => {
    let starts = 0;
    const loader = onDemand(async () => {
      if (++starts === 1) throw new Error("chunk missing");
      return "loaded";
    });
    await expect(loader.load()).rejects.toThrow("chunk missing");
    expect(loader.value).toBeNull();
    await expect(loader.load()).resolves.toBe("loaded");
    expect([loader.value, starts]).toEqual(["loaded", 2]);
  });
});
