// The spell-checking worker: builds the checker from the dictionary and answers the
// page's checks and suggestion requests off the page's thread. Building the checker
// and finding suggestions take a few hundred milliseconds each.
import nspell from "nspell";
import { loadDictionary, readWithXhr } from "./dictionary";
import { SUGGESTION_COUNT, type SpellAnswer, type SpellRequest } from "./protocol";
import { findMisspellings } from "./words";

type Checker = ReturnType<typeof nspell>;

const scope = self as unknown as {
  postMessage(message: SpellAnswer): void;
  addEventListener(type: "message", listener: (event: MessageEvent<SpellRequest>) => void): void;
};

const NOTHING_IGNORED: ReadonlySet<string> = new Set();
let checker: Checker | null = null;
const suggestionCache = new Map<string, string[]>();
// Suggestions wait in a queue and are found one per task, so that a check arriving
// meanwhile is answered after one suggestion at most, not after all of them.
const queue: { id: number; word: string }[] = [];
let draining = false;

function post(answer: SpellAnswer): void {
  scope.postMessage(answer);
}

function suggestionsFor(current: Checker, word: string): string[] {
  let found = suggestionCache.get(word);
  if (!found) {
    found = current.suggest(word).slice(0, SUGGESTION_COUNT);
    suggestionCache.set(word, found);
  }
  return found;
}

function drain(): void {
  const next = queue.shift();
  if (!next) {
    draining = false;
    return;
  }
  if (checker) post({ type: "suggested", id: next.id, suggestions: suggestionsFor(checker, next.word) });
  else post({ type: "failed", id: next.id, error: "no dictionary" });
  setTimeout(drain, 0);
}

async function load(request: Extract<SpellRequest, { type: "load" }>): Promise<void> {
  const text = await loadDictionary(request.urls, readWithXhr);
  if (!text) {
    post({ type: "loaded", ok: false, error: "dictionary unavailable" });
    return;
  }
  try {
    checker = nspell(text.aff, text.dic);
    post({ type: "loaded", ok: true });
  } catch (error) {
    post({ type: "loaded", ok: false, error: error instanceof Error ? error.message : String(error) });
  }
}

scope.addEventListener("message", (event) => {
  const request = event.data;
  switch (request.type) {
    case "load":
      void load(request);
      break;
    case "check":
      if (!checker) post({ type: "failed", id: request.id, error: "no dictionary" });
      else {
        const current = checker;
        post({ type: "checked", id: request.id, marks: request.texts.map((text) => findMisspellings(text, current, NOTHING_IGNORED)) });
      }
      break;
    case "suggest":
      queue.push({ id: request.id, word: request.word });
      if (!draining) {
        draining = true;
        setTimeout(drain, 0);
      }
      break;
    case "add":
      checker?.add(request.word);
      suggestionCache.delete(request.word);
      break;
  }
});
