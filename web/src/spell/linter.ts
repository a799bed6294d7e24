import { forceLinting, linter, setDiagnostics, type Action, type Diagnostic } from "@codemirror/lint";
import { Facet, StateEffect, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { loadSpeller, type Speller } from "./speller";
import { shouldCheckWord, type Misspelling } from "./words";

/** How long after the last change the marks are computed, in milliseconds. */
export const SPELL_DELAY_MS = 500;

/** What the marks need of the `App`, asked for again at every check. */
export interface SpellContext {
  /** Lower-cased words never marked (the added and the ignored ones). */
  ignore: ReadonlySet<string>;
  /** The mark's message for a word. */
  message(word: string): string;
  labels: { add: string; ignore: string };
  onAddWord(word: string): void;
  onIgnoreWord(word: string): void;
}

/** Options of `spellLinter`. */
export interface SpellLinterOptions {
  /** Where the checker comes from. Defaults to the page's shared worker (`loadSpeller`). */
  speller?: () => Promise<Speller | null>;
  /** Milliseconds after the last change. Defaults to `SPELL_DELAY_MS`. */
  delay?: number;
}

/** The misspelled ranges and the spell-check tooltip, in the page's palette. */
const spellTheme = EditorView.theme({
  ".cm-lintRange-info": {
    backgroundImage: "none",
    textDecorationLine: "underline",
    textDecorationStyle: "wavy",
    textDecorationColor: "var(--danger)",
    textDecorationThickness: "1px",
    textUnderlineOffset: "3px",
    textDecorationSkipInk: "none",
  },
  // The hover tooltip's frame holds the marks' list; the editor has no other hover tooltips.
  ".cm-tooltip.cm-tooltip-hover": {
    backgroundColor: "var(--bg-3)",
    border: "1px solid var(--border)",
    borderRadius: "var(--radius, 6px)",
    overflow: "hidden",
  },
  ".cm-tooltip-lint": {
    backgroundColor: "var(--bg-3)",
    color: "var(--text-0)",
    padding: "2px 0",
    fontSize: "var(--fs-ui, 13px)",
  },
  ".cm-diagnostic": { padding: "4px 10px 6px", marginLeft: "0" },
  ".cm-diagnostic-info": { borderLeft: "3px solid var(--danger)" },
  ".cm-diagnosticText": { display: "block", marginBottom: "4px" },
  ".cm-diagnosticAction": {
    font: "inherit",
    color: "var(--text-0)",
    backgroundColor: "transparent",
    border: "1px solid var(--border)",
    borderRadius: "4px",
    padding: "1px 8px",
    margin: "2px 6px 0 0",
    cursor: "pointer",
  },
  ".cm-diagnosticAction:hover": { borderColor: "var(--accent)", color: "var(--accent)" },
});

// The linter runs again only after a change, and forcing it does nothing once it is idle:
// this effect marks the editor for a new check, which `checkAgain` then runs at once.
const recheck = StateEffect.define<null>();

function checkAgain(view: EditorView): void {
  view.dispatch({ effects: recheck.of(null) });
  forceLinting(view);
}

// Whether the marks' extension is still in the editor: suggestions that arrive after spell
// checking was switched off must not put the marks back (setting diagnostics would install
// the lint state again).
const spellActive = Facet.define<boolean, boolean>({ combine: (values) => values.length > 0 });

/** One check of the visible text: what it found, so its marks can be built again as suggestions arrive. */
interface Pass {
  generation: number;
  marks: Misspelling[];
}

/**
 * The spell checker's marks: the visible text is checked `delay` after the last
 * change, and every word that the dictionary does not know (and the context does not
 * ignore) is marked with severity "info". A mark offers the word's first five
 * suggestions, then Add and Ignore, which both check again at once. Marks come first;
 * suggestions still being found are added to them as they arrive, so that one slow
 * word does not hold back the others.
 */
export function spellLinter(context: () => SpellContext, options: SpellLinterOptions = {}): Extension {
  const load = options.speller ?? loadSpeller;
  let generation = 0;

  function diagnostic(speller: Speller, ctx: SpellContext, mark: Misspelling): Diagnostic {
    const { word } = mark;
    const suggestions: Action[] = (speller.cachedSuggestions(word) ?? []).map((suggestion) => ({
      name: suggestion,
      apply: (view, from, to) => view.dispatch({ changes: { from, to, insert: suggestion }, userEvent: "input.complete" }),
    }));
    return {
      from: mark.from,
      to: mark.to,
      severity: "info",
      message: ctx.message(word),
      actions: [
        ...suggestions,
        {
          name: ctx.labels.add,
          apply: (view) => {
            speller.add(word);
            ctx.onAddWord(word);
            checkAgain(view);
          },
        },
        {
          name: ctx.labels.ignore,
          apply: (view) => {
            ctx.onIgnoreWord(word);
            checkAgain(view);
          },
        },
      ],
    };
  }

  // Suggestions that arrive after the marks: each arrival redraws this pass's marks,
  // while the text is the one checked and no later pass has started.
  function fillSuggestions(view: EditorView, speller: Speller, ctx: SpellContext, pass: Pass, doc: unknown): void {
    let queued = false;
    const redraw = () => {
      queued = false;
      if (pass.generation !== generation || view.state.doc !== doc || !view.state.facet(spellActive)) return;
      view.dispatch(setDiagnostics(view.state, pass.marks.map((mark) => diagnostic(speller, ctx, mark))));
    };
    const words = new Set(pass.marks.map((mark) => mark.word).filter((word) => !speller.cachedSuggestions(word)));
    for (const word of words) {
      speller.suggest(word).then(
        () => {
          if (queued) return;
          queued = true;
          setTimeout(redraw, 0);
        },
        () => {},
      );
    }
  }

  return [
    linter(
      async (view) => {
        const pass: Pass = { generation: ++generation, marks: [] };
        const { state } = view;
        if (state.doc.length === 0) return [];
        const speller = await load();
        if (!speller) return [];
        const ctx = context();
        const ranges = view.visibleRanges.map(({ from, to }) => ({ from, to, text: state.sliceDoc(from, to) }));
        let found: Misspelling[][];
        try {
          found = await speller.check(ranges.map((range) => range.text));
        } catch {
          return [];
        }
        ranges.forEach((range, i) => {
          for (const mark of found[i] ?? []) {
            if (!shouldCheckWord(mark.word, ctx.ignore)) continue;
            pass.marks.push({ word: mark.word, from: range.from + mark.from, to: range.from + mark.to });
          }
        });
        fillSuggestions(view, speller, ctx, pass, state.doc);
        return pass.marks.map((mark) => diagnostic(speller, ctx, mark));
      },
      {
        delay: options.delay ?? SPELL_DELAY_MS,
        needsRefresh: (update) => update.transactions.some((tr) => tr.effects.some((effect) => effect.is(recheck))),
      },
    ),
    spellTheme,
    spellActive.of(true),
  ];
}
