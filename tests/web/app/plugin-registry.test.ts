import { describe, expect, test } from "vitest";
import { isValidToken, PluginRegistry, randomToken, type Plugin } from "../../../web/src/app";

function button(id: string) {
  return { id, labelKey: `action.${id}`, iconSvg: "<svg></svg>", onClick: () => {} };
}

describe("PluginRegistry", () => {
  test("a later plugin with the same id replaces the earlier one in its place", () => {
    const registry = new PluginRegistry<string>();
    registry.register({ id: "formula", name: "Scientific Formula", actions: ["old"] });
    registry.register({ id: "wireframe", name: "Wireframe" });
    registry.register({ id: "formula", name: "Formula v2", actions: ["new"] });
    expect(registry.all().map((p) => p.name)).toEqual(["Formula v2", "Wireframe"]);
    expect(registry.get("formula")?.name).toBe("Formula v2");
    expect(registry.get("missing")).toBeUndefined();
    expect(registry.contributedActions()).toEqual(["new"]);
  });

  test("buttons, actions and transforms follow registration order", () => {
    const registry = new PluginRegistry<string>();
    const plugins: Plugin<string>[] = [
      { id: "a", name: "A", toolbar: button("a"), actions: ["a1", "a2"], transformHtml: (h) => `<a>${h}</a>` },
      { id: "b", name: "B", actions: ["b1"] },
      { id: "c", name: "C", toolbar: button("c"), transformHtml: (h) => `<c>${h}</c>` },
    ];
    for (const p of plugins) registry.register(p);
    expect(registry.toolbarButtons().map((b) => b.id)).toEqual(["a", "c"]);
    expect(registry.contributedActions()).toEqual(["a1", "a2", "b1"]);
    expect(registry.transformHtml("x")).toBe("<c><a>x</a></c>");
  });

  test("an empty registry passes HTML through", () => {
    expect(new PluginRegistry().transformHtml("<p>x</p>")).toBe("<p>x</p>");
  });
});

describe("tokens", () => {
  test("randomToken gives 32 lower-case hex digits, fresh each time", () => {
    const a = randomToken();
    expect(a).toMatch(/^[0-9a-f]{32}$/);
    expect(randomToken()).not.toBe(a);
  });

  test.for([
    { text: "0123456789abcdef0123456789abcdef", ok: true },
    { text: "0123456789ABCDEF0123456789ABCDEF", ok: false },
    { text: "0123456789abcdef0123456789abcde", ok: false },
    { text: "0123456789abcdef0123456789abcdef\n", ok: false },
    { text: null, ok: false },
  ])("isValidToken($text) is $ok", ({ text, ok }) => {
    expect(isValidToken(text)).toBe(ok);
  });
});
