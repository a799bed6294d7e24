import { describe, expect, test, vi } from "vitest";
import katex from "katex";
import { FORMULA_SYMBOLS, formulaPlugin, openFormula, withoutPlaceholders } from "../../../web/src/formula";
import { renderMath } from "../../../web/src/markdown/math";
import { logEntries } from "../../../web/src/shell/log";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";

describe("FORMULA_SYMBOLS", () => {
  test("55 entries: 20 Greek letters, 20 operators, 5 large operators, 10 templates, in order", () => {
    expect(FORMULA_SYMBOLS).toHaveLength(55);
    const labels = FORMULA_SYMBOLS.map((s) => s.label);
    expect(labels.slice(0, 3)).toEqual(["α", "β", "γ"]);
    expect(labels.slice(19, 21)).toEqual(["Ω", "±"]);
    expect(labels.slice(39, 46)).toEqual(["∈", "∑", "∏", "∫", "∬", "∮", "分式"]);
    expect(labels.at(-1)).toBe("水分子");
    expect(FORMULA_SYMBOLS.find((s) => s.label === "∑")?.latex).toBe("\\sum_{i=1}^{n}");
  });

  test.for(FORMULA_SYMBOLS.map((s) => ({ ...s })))("$label renders through KaTeX without an error", ({ latex }) => {
    expect(() => katex.renderToString(latex, { throwOnError: true })).not.toThrow();
    expect(renderMath(latex, false)).not.toContain("katex-error");
  });
});

describe("withoutPlaceholders", () => {
  test.for([
    { latex: "\\frac{\\placeholder{}}{\\placeholder{}}", out: "\\frac{}{}" },
    { latex: "x^{\\placeholder[up]{2}}", out: "x^{2}" },
    { latex: "\\sqrt{\\placeholder{a+\\placeholder{b}}}", out: "\\sqrt{a+b}" },
    { latex: "a \\placeholder b", out: "a b" },
    { latex: "\\placeholders{x}", out: "\\placeholders{x}" },
    { latex: "\\placeholder{\\{unbalanced", out: "{\\{unbalanced" },
    { latex: "E=mc^2", out: "E=mc^2" },
  ])("$latex → $out", ({ latex, out }) => {
    expect(withoutPlaceholders(latex)).toBe(out);
  });
});

describe("the formula plugin", () => {
  test("one tool-bar button, labelled Insert Formula, with the sigma icon", () => {
    expect(formulaPlugin).toMatchObject({ id: "formula", name: "Scientific Formula", toolbar: { id: "formula", labelKey: "action.formula" } });
    expect(formulaPlugin.toolbar?.iconSvg).toMatch(/^<svg [^>]*><path d="M18 4H6l6 8-6 8h12"\/><\/svg>$/);
  });

  test("a panel that cannot open shows a toast and writes a run-log error", async () => {
    // No page here: the panel has no element to live in (or MathLive no DOM to load into).
    setUiLanguage("en");
    const toast = vi.fn();
    await openFormula({ invokeAction: vi.fn(), toast });
    expect(toast).toHaveBeenCalledTimes(1);
    expect(toast.mock.calls[0][0]).toMatch(/^Could not open the formula panel: /);
    expect(logEntries().at(-1)).toMatchObject({ level: "error", scope: "formula" });
    setUiLanguage("zh-CN");
  });
});
