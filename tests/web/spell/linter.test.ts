// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from "vitest";
import { forEachDiagnostic, type Diagnostic } from "@codemirror/lint";
import { Compartment, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { localSpeller, spellLinter, type SpellContext, type Speller } from "../../../web/src/spell";
import {
  applySpellCheck,
  rebuildSpellSet,
  rememberSpellWord,
  spellContext,
  toggleSpellCheck,
  type SpellHost,
} from "../../../web/src/spell/spell-app";
import { freshChecker } from "./dictionary";

let view: EditorView | null = null;

afterEach(() => {
  view?.destroy();
  view = null;
  vi.restoreAllMocks();
});

/** A context over a word set that add and ignore grow, as the App's does. */
function context() {
  const ignore = new Set<string>();
  const added: string[] = [];
  const ignored: string[] = [];
  const ctx = (): SpellContext => ({
    ignore,
    message: (word) => `Possible misspelling: ${word}`,
    labels: { add: "Add to dictionary", ignore: "Ignore" },
    onAddWord: (word) => {
      added.push(word);
      ignore.add(word.toLowerCase());
    },
    onIgnoreWord: (word) => {
      ignored.push(word);
      ignore.add(word.toLowerCase());
    },
  });
  return { ctx, added, ignored };
}

function diagnostics(): Diagnostic[] {
  const found: Diagnostic[] = [];
  forEachDiagnostic(view!.state, (d, from, to) => found.push({ ...d, from, to }));
  return found;
}

const marked = () => diagnostics().map((d) => view!.state.sliceDoc(d.from, d.to));

function mount(doc: string, speller: Promise<Speller | null>, ctx = context().ctx): EditorView {
  const parent = document.createElement("div");
  document.body.append(parent);
  view = new EditorView({ parent, state: EditorState.create({ doc, extensions: spellLinter(ctx, { speller: () => speller, delay: 5 }) }) });
  return view;
}

function apply(diagnostic: Diagnostic, name: string): void {
  const action = diagnostic.actions?.find((a) => a.name === name);
  if (!action) throw new Error(`no action ${name} in ${diagnostic.actions?.map((a) => a.name)}`);
  action.apply(view!, diagnostic.from, diagnostic.to);
}

describe("spell marks", () => {
  test("unknown words are marked with severity info, then their suggestions arrive", async () => {
    mount("Hello wrold, this is teh 中文 text.", Promise.resolve(localSpeller(freshChecker())));
    await vi.waitFor(() => expect(marked()).toEqual(["wrold", "teh"]));
    const first = diagnostics()[0];
    expect(first.severity).toBe("info");
    expect(first.message).toBe("Possible misspelling: wrold");
    await vi.waitFor(() => expect(diagnostics()[0].actions!.length).toBeGreaterThan(2));
    const names = diagnostics()[0].actions!.map((a) => a.name);
    expect(names.slice(-2)).toEqual(["Add to dictionary", "Ignore"]);
    expect(names).toContain("world");
    expect(names.length).toBeLessThanOrEqual(7);
  });

  test("a suggestion replaces the marked word", async () => {
    mount("Hello wrold", Promise.resolve(localSpeller(freshChecker())));
    await vi.waitFor(() => expect(diagnostics()[0]?.actions?.some((a) => a.name === "world")).toBe(true));
    apply(diagnostics()[0], "world");
    expect(view!.state.doc.toString()).toBe("Hello world");
  });

  test("Add checks again at once and the word stays correct; Ignore covers every case", async () => {
    const { ctx, added, ignored } = context();
    mount("Quillbook and quillbook. Wrold and wrold", Promise.resolve(localSpeller(freshChecker())), ctx);
    await vi.waitFor(() => expect(marked()).toEqual(["Quillbook", "quillbook", "Wrold", "wrold"]));
    apply(diagnostics()[0], "Add to dictionary");
    expect(added).toEqual(["Quillbook"]);
    await vi.waitFor(() => expect(marked()).toEqual(["Wrold", "wrold"]));
    apply(diagnostics()[1], "Ignore");
    expect(ignored).toEqual(["wrold"]);
    await vi.waitFor(() => expect(marked()).toEqual([]));
  });

  test("suggestions that arrive after spell checking was switched off put no mark back", async () => {
    const speller = localSpeller(freshChecker());
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    const slow: Speller = { ...speller, suggest: (word) => held.then(() => speller.suggest(word)) };
    const spell = new Compartment();
    const parent = document.createElement("div");
    view = new EditorView({
      parent,
      state: EditorState.create({ doc: "Hello wrold", extensions: spell.of(spellLinter(context().ctx, { speller: async () => slow, delay: 5 })) }),
    });
    await vi.waitFor(() => expect(marked()).toEqual(["wrold"]));
    view.dispatch({ effects: spell.reconfigure([]) });
    expect(marked()).toEqual([]);
    release();
    await new Promise((r) => setTimeout(r, 50));
    expect(marked()).toEqual([]);
  });

  test("without a checker, or in an empty document, nothing is marked", async () => {
    mount("wrold", Promise.resolve(null));
    await new Promise((r) => setTimeout(r, 50));
    expect(marked()).toEqual([]);
    const load = vi.fn(() => Promise.resolve(localSpeller(freshChecker())));
    const parent = document.createElement("div");
    view?.destroy();
    view = new EditorView({ parent, state: EditorState.create({ doc: "", extensions: spellLinter(context().ctx, { speller: load, delay: 5 }) }) });
    await new Promise((r) => setTimeout(r, 50));
    expect(load).not.toHaveBeenCalled();
  });

  test("a checker that fails marks nothing", async () => {
    const failing: Speller = {
      check: () => Promise.reject(new Error("stopped")),
      suggest: () => Promise.reject(new Error("stopped")),
      cachedSuggestions: () => undefined,
      add: () => {},
    };
    mount("wrold", Promise.resolve(failing));
    await new Promise((r) => setTimeout(r, 50));
    expect(marked()).toEqual([]);
  });
});

describe("the App's spell state", () => {
  function fakeHost(spell = { enabled: false, words: [] as string[], ignore: [] as string[] }) {
    const prefs: [string, string][] = [];
    const linters: unknown[] = [];
    const redraws: string[] = [];
    const host: SpellHost = {
      state: { spell },
      editor: { setSpellLinter: (ext) => linters.push(ext) },
      platform: { setPref: async (key, value) => void prefs.push([key, value]) },
      spellSet: new Set(),
      spellLinter: null,
      renderStatusbar: () => redraws.push("status"),
      renderMenubar: () => redraws.push("menu"),
    };
    return { host, prefs, linters, redraws };
  }

  test("the word set holds both lists, lower-cased", () => {
    const { host } = fakeHost({ enabled: false, words: ["Quillbook"], ignore: ["WRold"] });
    rebuildSpellSet(host);
    expect([...host.spellSet]).toEqual(["quillbook", "wrold"]);
  });

  test("a remembered word is stored once, exactly as given", () => {
    const { host, prefs } = fakeHost();
    const ctx = spellContext(host);
    ctx.onAddWord("Quillbook");
    ctx.onAddWord("Quillbook");
    ctx.onIgnoreWord("wrold");
    rememberSpellWord(host, "spellIgnore", "ignore", "Wrold");
    expect(host.state.spell).toMatchObject({ words: ["Quillbook"], ignore: ["wrold", "Wrold"] });
    expect(prefs).toEqual([
      ["spellWords", '["Quillbook"]'],
      ["spellIgnore", '["wrold"]'],
      ["spellIgnore", '["wrold","Wrold"]'],
    ]);
    expect([...host.spellSet]).toEqual(["quillbook", "wrold"]);
    expect(spellContext(host).ignore.has("wrold")).toBe(true);
  });

  test("switching on puts the one linter in, switching off takes it out; both are stored", () => {
    const { host, prefs, linters, redraws } = fakeHost();
    applySpellCheck(host);
    toggleSpellCheck(host);
    toggleSpellCheck(host);
    toggleSpellCheck(host);
    expect(linters[0]).toBeNull();
    expect(linters[1]).not.toBeNull();
    expect(linters[2]).toBeNull();
    expect(linters[3]).toBe(linters[1]);
    expect(prefs).toEqual([["spellEnabled", "on"], ["spellEnabled", "off"], ["spellEnabled", "on"]]);
    expect(redraws).toEqual(["status", "status", "menu", "status", "menu", "status", "menu"]);
  });
});
