// @vitest-environment happy-dom
// Themes, fonts, zoom and the background veil on a bare host: what lands on the root element,
// what is stored, and what is left alone.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { createInitialState } from "../../../web/src/app/state";
import {
  applyBackground,
  applyEditorPrefs,
  applyPreviewCjkFont,
  applyTheme,
  cjkFaceRules,
  printCjkFaceRules,
  editorFontStack,
  resetZoom,
  setBackgroundDim,
  setCjkFont,
  setTheme,
  systemSchemeChanged,
  toggleTheme,
  zoomIn,
  zoomOut,
  zoomPercent,
  type LooksHost,
} from "../../../web/src/looks";
import { nextTheme } from "../../../web/src/ui/menubar";
import { clearLog, logEntries } from "../../../web/src/shell/log";

interface TestLooks extends LooksHost {
  prefs: Map<string, string>;
  renderMenubar: ReturnType<typeof vi.fn>;
  renderStatusbar: ReturnType<typeof vi.fn>;
  applyWireframeEdit: ReturnType<typeof vi.fn>;
  editor: { setWordWrap: ReturnType<typeof vi.fn>; refreshWrapLayout: ReturnType<typeof vi.fn> };
}

function makeLooks(): TestLooks {
  const prefs = new Map<string, string>();
  return {
    state: createInitialState(),
    platform: {
      kind: "fake",
      getPref: async (key: string) => prefs.get(key) ?? null,
      setPref: async (key: string, value: string) => void prefs.set(key, value),
    },
    prefs,
    systemDark: false,
    backgroundUrl: null,
    renderMenubar: vi.fn(),
    renderStatusbar: vi.fn(),
    applyWireframeEdit: vi.fn(),
    editor: { setWordWrap: vi.fn(), refreshWrapLayout: vi.fn() },
  };
}

const root = () => document.documentElement;
const variable = (name: string) => root().style.getPropertyValue(name);

beforeEach(() => {
  root().removeAttribute("style");
  root().className = "";
  document.head.replaceChildren();
  clearLog();
});

afterEach(() => {
  delete root().dataset.theme;
});

describe("themes", () => {
  test("'auto' on a dark system: the toggle offers light, and pressing it leaves 'auto' for light", () => {
    const host = makeLooks();
    host.state.theme = "auto";
    host.systemDark = true;
    applyTheme(host);
    expect(root().dataset.theme).toBe("dark");
    expect(nextTheme(host.state.resolvedTheme)).toBe("light");
    toggleTheme(host);
    expect(host.state.theme).toBe("light");
    expect(root().dataset.theme).toBe("light");
    expect(host.prefs.get("theme")).toBe("light");
    expect(host.renderMenubar).toHaveBeenCalledTimes(1);
  });

  test.for([
    { from: "dark", to: "light" },
    { from: "light", to: "blue" },
    { from: "blue", to: "pi" },
    { from: "pi", to: "dark" },
  ] as const)("the toggle goes from $from to $to", ({ from, to }) => {
    const host = makeLooks();
    setTheme(host, from);
    toggleTheme(host);
    expect(host.state.theme).toBe(to);
  });

  test("a change of the system's scheme moves an 'auto' theme and no other", () => {
    const host = makeLooks();
    setTheme(host, "auto");
    expect(root().dataset.theme).toBe("light");
    systemSchemeChanged(host, true);
    expect(root().dataset.theme).toBe("dark");
    setTheme(host, "pi");
    systemSchemeChanged(host, false);
    expect(root().dataset.theme).toBe("pi");
  });

  test("the editor's diagrams take the new palette only while they show", () => {
    const host = makeLooks();
    applyTheme(host);
    expect(host.applyWireframeEdit).not.toHaveBeenCalled();
    host.state.wireframeEdit = true;
    setTheme(host, "dark");
    expect(host.applyWireframeEdit).toHaveBeenCalledTimes(1);
  });

  test.for([
    { theme: "dark", veil: "rgba(0, 0, 0, 0.85)" },
    { theme: "blue", veil: "rgba(0, 0, 0, 0.85)" },
    { theme: "light", veil: "rgba(255, 255, 255, 0.85)" },
    { theme: "pi", veil: "rgba(255, 255, 255, 0.85)" },
  ] as const)("the veil at 85 % is $veil on $theme, and follows a theme change at once", ({ theme, veil }) => {
    const host = makeLooks();
    setBackgroundDim(host, 0.9);
    expect(host.prefs.get("bgDim")).toBe("0.85");
    setTheme(host, theme);
    expect(variable("--editor-bg-scrim")).toBe(veil);
  });
});

describe("fonts", () => {
  test.for([
    { latin: "system", cjk: "wenkai", stack: "ui-monospace, SFMono-Regular, 'Cascadia Mono', Menlo, Consolas, 'LXGW WenKai', monospace" },
    { latin: "courier", cjk: "default", stack: "'Courier New', Courier, monospace" },
    { latin: "nope", cjk: "nope", stack: "ui-monospace, SFMono-Regular, 'Cascadia Mono', Menlo, Consolas, monospace" },
  ])("$latin with $cjk: $stack", ({ latin, cjk, stack }) => {
    expect(editorFontStack(latin, cjk)).toBe(stack);
  });

  test("'kai' names each of its fonts locally, serif not at all; 'wenkai' its own file; 'default' nothing", () => {
    const kai = cjkFaceRules("kai");
    expect(kai.match(/local\("[^"]+"\)/g)).toEqual(['local("KaiTi")', 'local("Kaiti SC")', 'local("STKaiti")']);
    expect(kai.split("\n").every((rule) => rule.includes("unicode-range: U+2E80-2EFF, U+3000-303F"))).toBe(true);
    expect(cjkFaceRules("wenkai")).toBe(
      '@font-face { font-family: "quillbook-preview-cjk"; src: local("LXGW WenKai"), local("LXGWWenKai-Regular"), ' +
        'url("./fonts/LXGWWenKai-Regular.woff2") format("woff2"); font-weight: 400; ' +
        "unicode-range: U+2E80-2EFF, U+3000-303F, U+3400-4DBF, U+4E00-9FFF, U+F900-FAFF, U+FE30-FE4F, U+FF00-FFEF; }",
    );
    expect(cjkFaceRules("default")).toBe("");
  });

  test("the sheets' alias takes a built-in face from its file alone, any other font as the preview does", () => {
    expect(printCjkFaceRules("wenkai")).toBe(
      '@font-face { font-family: "quillbook-print-cjk"; src: url("./fonts/LXGWWenKai-Regular.woff2") format("woff2"); ' +
        "font-weight: 400; unicode-range: U+2E80-2EFF, U+3000-303F, U+3400-4DBF, U+4E00-9FFF, U+F900-FAFF, U+FE30-FE4F, U+FF00-FFEF; }",
    );
    expect(printCjkFaceRules("kai")).toBe(cjkFaceRules("kai").replaceAll('"quillbook-preview-cjk"', '"quillbook-print-cjk"'));
    expect(printCjkFaceRules("default")).toBe("");
  });

  test("the preview's rules live in one style element, which 'default' removes", () => {
    applyPreviewCjkFont("song");
    applyPreviewCjkFont("kai");
    expect(document.querySelectorAll("#preview-cjk-face")).toHaveLength(1);
    expect(document.getElementById("preview-cjk-face")!.textContent).toBe(`${cjkFaceRules("kai")}\n${printCjkFaceRules("kai")}`);
    expect(applyPreviewCjkFont("default")).toBe("");
    expect(document.getElementById("preview-cjk-face")).toBeNull();
  });

  test("applying the settings sets sizes, stacks and wrap, and logs what it did", async () => {
    const host = makeLooks();
    host.state.editor = { wrap: false, fontSize: 20, fontFamily: "menlo", cjkFont: "hei" };
    applyEditorPrefs(host);
    expect([variable("--editor-fs"), variable("--preview-fs")]).toEqual(["20px", "20px"]);
    expect(variable("--mono")).toBe("Menlo, Monaco, 'Courier New', 'SimHei', 'Heiti SC', 'Noto Sans CJK SC', monospace");
    expect(variable("--preview-latin")).toBe("Menlo, Monaco, 'Courier New'");
    expect(host.editor.setWordWrap).toHaveBeenCalledWith(false);
    expect(document.getElementById("wenkai-face")!.textContent).toContain('font-family: "LXGW WenKai"');
    // Written once the page has drawn with the settings.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const entry = logEntries().find((e) => e.scope === "editor")!;
    expect(entry.detail).toContain("size=20");
    expect(entry.detail).toContain("cjk=hei→hei");
  });

  test("choosing a font stores all four editor settings", async () => {
    const host = makeLooks();
    setCjkFont(host, "song");
    await Promise.resolve();
    expect(Object.fromEntries(host.prefs)).toEqual({ wrap: "on", editorFontSize: "16", editorFontFamily: "system", editorCjkFont: "song" });
    expect(host.renderMenubar).toHaveBeenCalled();
  });
});

describe("zoom", () => {
  test("stops at 32 and 10 px, writing nothing there; 63 % and 200 % at the ends", async () => {
    const host = makeLooks();
    host.state.editor.fontSize = 32;
    zoomIn(host);
    host.state.editor.fontSize = 10;
    zoomOut(host);
    await Promise.resolve();
    expect(host.prefs.size).toBe(0);
    expect(host.renderStatusbar).not.toHaveBeenCalled();
    expect([zoomPercent(10), zoomPercent(32), zoomPercent(16)]).toEqual([63, 200, 100]);
    zoomIn(host);
    expect(host.state.editor.fontSize).toBe(11);
    resetZoom(host);
    expect(host.state.editor.fontSize).toBe(16);
    expect(host.prefs.get("editorFontSize")).toBe("16");
    expect(variable("--editor-fs")).toBe("16px");
  });
});

describe("the background", () => {
  test.for([
    { fit: "cover", size: "cover", repeat: "no-repeat" },
    { fit: "contain", size: "contain", repeat: "no-repeat" },
    { fit: "tile", size: "auto", repeat: "repeat" },
  ] as const)("fit $fit shows the picture at $size, $repeat, over a see-through editor", ({ fit, size, repeat }) => {
    const host = makeLooks();
    host.state.background = { active: true, name: "sky.png", dim: 0.4, fit };
    applyBackground(host);
    expect(root().classList.contains("editor-bg")).toBe(true);
    expect([variable("--editor-bg-size"), variable("--editor-bg-repeat"), variable("--cm-bg"), variable("--cm-gutter-bg")]).toEqual([
      size,
      repeat,
      "transparent",
      "transparent",
    ]);
    host.state.background = { ...host.state.background, active: false };
    applyBackground(host);
    expect(root().classList.contains("editor-bg")).toBe(false);
    expect(variable("--cm-bg")).toBe("");
  });
});
