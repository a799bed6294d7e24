import { logWarn } from "../shell/log";
import type { DictionaryUrls } from "./dictionary";
import { SUGGESTION_COUNT, type SpellAnswer, type SpellRequest } from "./protocol";
import { findMisspellings, type Misspelling, type WordChecker } from "./words";

/**
 * The spell checker as the editor's marks use it. Checks and suggestions are
 * asynchronous: the checker runs in a worker, off the page's thread.
 */
export interface Speller {
  /** The misspellings of each text, by the dictionary alone (no ignore list). */
  check(texts: readonly string[]): Promise<Misspelling[][]>;
  /** The first five suggestions for a word, found once per word and kept. */
  suggest(word: string): Promise<string[]>;
  /** The kept suggestions of a word, when they have been found. */
  cachedSuggestions(word: string): readonly string[] | undefined;
  /** Accepts the word from now on (until the page reloads). */
  add(word: string): void;
}

/** The assets that the build puts beside the page: the worker's script and the dictionary. */
export interface SpellAssets {
  worker: string;
  aff: string;
  dic: string;
}

declare const QB_SPELL_ASSETS: SpellAssets | undefined;

/** The built assets' addresses, relative to the page; null where the page was not built (tests). */
export function spellAssets(): SpellAssets | null {
  return typeof QB_SPELL_ASSETS === "undefined" ? null : QB_SPELL_ASSETS;
}

/** Keeps one suggestion request per word and its answer. */
class SuggestionCache {
  private readonly found = new Map<string, string[]>();
  private readonly pending = new Map<string, Promise<string[]>>();

  constructor(private readonly find: (word: string) => Promise<string[]>) {}

  get(word: string): string[] | undefined {
    return this.found.get(word);
  }

  request(word: string): Promise<string[]> {
    const known = this.found.get(word);
    if (known) return Promise.resolve(known);
    let waiting = this.pending.get(word);
    if (!waiting) {
      waiting = this.find(word).then(
        (suggestions) => {
          this.pending.delete(word);
          this.found.set(word, suggestions);
          return suggestions;
        },
        (error: unknown) => {
          this.pending.delete(word);
          throw error;
        },
      );
      this.pending.set(word, waiting);
    }
    return waiting;
  }

  drop(word: string): void {
    this.found.delete(word);
  }
}

/** A speller over an nspell-like checker in this thread (tests, and anywhere without workers). */
export function localSpeller(checker: WordChecker & { suggest(word: string): string[]; add(word: string): unknown }): Speller {
  const cache = new SuggestionCache(async (word) => checker.suggest(word).slice(0, SUGGESTION_COUNT));
  const none: ReadonlySet<string> = new Set();
  return {
    check: async (texts) => texts.map((text) => findMisspellings(text, checker, none)),
    suggest: (word) => cache.request(word),
    cachedSuggestions: (word) => cache.get(word),
    add: (word) => {
      checker.add(word);
      cache.drop(word);
    },
  };
}

type Reply = { resolve(answer: SpellAnswer): void; reject(error: Error): void };

/** The page's side of the spell-checking worker. */
class WorkerSpeller implements Speller {
  private nextId = 1;
  private readonly replies = new Map<number, Reply>();
  private readonly cache = new SuggestionCache((word) =>
    this.ask({ type: "suggest", id: this.nextId++, word }).then((answer) => (answer.type === "suggested" ? answer.suggestions : [])),
  );

  constructor(private readonly worker: Worker) {
    worker.addEventListener("message", (event: MessageEvent<SpellAnswer>) => this.answered(event.data));
    // A worker that fails after its start answers nothing more: every waiting request ends.
    worker.addEventListener("error", () => this.failAll(new Error("spell checker stopped")));
  }

  private answered(answer: SpellAnswer): void {
    if (answer.type === "loaded") return;
    const reply = this.replies.get(answer.id);
    if (!reply) return;
    this.replies.delete(answer.id);
    if (answer.type === "failed") reply.reject(new Error(answer.error));
    else reply.resolve(answer);
  }

  private failAll(error: Error): void {
    for (const reply of this.replies.values()) reply.reject(error);
    this.replies.clear();
  }

  private ask(request: Extract<SpellRequest, { id: number }>): Promise<SpellAnswer> {
    return new Promise((resolve, reject) => {
      this.replies.set(request.id, { resolve, reject });
      this.worker.postMessage(request);
    });
  }

  async check(texts: readonly string[]): Promise<Misspelling[][]> {
    const answer = await this.ask({ type: "check", id: this.nextId++, texts: [...texts] });
    return answer.type === "checked" ? answer.marks : [];
  }

  suggest(word: string): Promise<string[]> {
    return this.cache.request(word);
  }

  cachedSuggestions(word: string): readonly string[] | undefined {
    return this.cache.get(word);
  }

  add(word: string): void {
    this.cache.drop(word);
    this.worker.postMessage({ type: "add", word } satisfies SpellRequest);
  }
}

/**
 * Starts the worker and has it load the dictionary; the speller once the dictionary
 * is in, null when the worker cannot start or the dictionary cannot be loaded.
 */
export function startWorkerSpeller(assets: SpellAssets, base: string): Promise<Speller | null> {
  const url = (path: string) => new URL(path, base).href;
  const urls: DictionaryUrls = { aff: url(assets.aff), dic: url(assets.dic) };
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(url(assets.worker), { type: "module", name: "spell" });
    } catch (error) {
      logWarn("spell", "拼写检查无法启动", error);
      resolve(null);
      return;
    }
    const fail = (why: unknown) => {
      logWarn("spell", "拼写词典加载失败", why);
      worker.terminate();
      resolve(null);
    };
    const onError = (event: ErrorEvent) => fail(event.message || "worker error");
    const onMessage = (event: MessageEvent<SpellAnswer>) => {
      if (event.data.type !== "loaded") return;
      worker.removeEventListener("message", onMessage);
      worker.removeEventListener("error", onError);
      if (event.data.ok) resolve(new WorkerSpeller(worker));
      else fail(event.data.error ?? "dictionary unavailable");
    };
    worker.addEventListener("message", onMessage);
    worker.addEventListener("error", onError);
    worker.postMessage({ type: "load", urls } satisfies SpellRequest);
  });
}

let shared: Promise<Speller | null> | null = null;

/**
 * The page's one speller, loaded on the first call; every later call gets the same
 * answer. A failed load gives null for the rest of the run, and spell checking then
 * marks nothing (the run log has the reason; no toast).
 */
export function loadSpeller(): Promise<Speller | null> {
  if (!shared) {
    const assets = spellAssets();
    shared =
      assets && typeof Worker === "function" && typeof document !== "undefined"
        ? startWorkerSpeller(assets, document.baseURI)
        : Promise.resolve(null);
  }
  return shared;
}
