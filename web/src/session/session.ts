import { toast } from "../app/hooks";
import type { Cursor, Document } from "../app/types";
import { activate, nextDocId } from "../documents/document-app";
import { isDirty } from "../documents/document-record";
import { readFileText } from "../documents/file-text";
import { logError, logInfo } from "../shell/log";
import type { SessionHost } from "./host";
import { buildSession, parseSession, tabFields, type SessionDocEntry, type SessionSnapshot } from "./snapshot";
import { IndexedDbSnapshotStore, type SnapshotStore, type StoredDoc, type StoredMeta, type StoredSnapshot } from "./store";

/** How long after a change the snapshot is written. */
export const SESSION_SAVE_DELAY_MS = 1200;

/** What the store holds for one record: enough to tell whether a tab changed since. */
interface Written {
  signature: string;
  text: string | undefined;
}

/** The snapshot keeper of one App. */
interface Keeper {
  store: SnapshotStore;
  /** Document id → its record's key. */
  keys: Map<number, string>;
  /** Record key → what the store holds under it. */
  written: Map<string, Written>;
  /** The order-and-caret record last written, as JSON. */
  meta: string | null;
  /** The preference form last written. */
  pref: string | null;
  /**
   * False until the start has restored the last session: until then the store still holds
   * it, and a snapshot of the half-opened tabs must not replace it.
   */
  ready: boolean;
  /** The writes, one after the other. */
  chain: Promise<unknown>;
  /** Prefix of this run's record keys; ids start again at 1 in every run. */
  run: string;
  /** The stored snapshot, asked for early in the start. */
  loading: Promise<StoredSnapshot | null> | null;
  failing: boolean;
}

const keepers = new WeakMap<SessionHost, Keeper>();

function runPrefix(): string {
  const bytes = new Uint8Array(6);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

function keeperOf(host: SessionHost): Keeper {
  let keeper = keepers.get(host);
  if (!keeper) {
    keeper = {
      store: new IndexedDbSnapshotStore(),
      keys: new Map(),
      written: new Map(),
      meta: null,
      pref: null,
      ready: false,
      chain: Promise.resolve(),
      run: runPrefix(),
      loading: null,
      failing: false,
    };
    keepers.set(host, keeper);
  }
  return keeper;
}

/** Puts the snapshots of `host` into `store` instead of the page's IndexedDB (tests, tools). */
export function useSnapshotStore(host: SessionHost, store: SnapshotStore): void {
  keeperOf(host).store = store;
}

function keyFor(keeper: Keeper, doc: Document): string {
  let key = keeper.keys.get(doc.id);
  if (!key) {
    key = `${keeper.run}-${doc.id}`;
    keeper.keys.set(doc.id, key);
  }
  return key;
}

/** The record of a tab: its text goes with it when it has no file, or edits its file lacks. */
function recordOf(doc: Document, key: string): StoredDoc {
  const record: StoredDoc = { key, ...tabFields(doc), lossy: doc.lossy };
  if (doc.path === null || isDirty(doc)) record.text = doc.text;
  return record;
}

function signatureOf(record: StoredDoc): string {
  const { name, path, mode, encoding, eol, viewMode, auto, lossy, text } = record;
  return JSON.stringify([name, path, mode, encoding, eol, viewMode, auto, lossy, text !== undefined]);
}

function cursorOf(host: SessionHost): Cursor {
  const { line, col } = host.state.cursor;
  return { line: Math.max(1, Math.round(line) || 1), col: Math.max(1, Math.round(col) || 1) };
}

async function writeSnapshot(host: SessionHost, keeper: Keeper): Promise<boolean> {
  const { docs, activeId } = host.state;
  const cursor = cursorOf(host);

  // The preference form, with its limits, for a start whose database has nothing readable.
  const { json } = buildSession(docs, activeId, cursor);
  if (json !== keeper.pref) {
    try {
      await host.platform.setPref?.("session", json);
      keeper.pref = json;
    } catch (error) {
      logError("session", "会话偏好写入失败", error);
    }
  }

  const order: string[] = [];
  const puts: StoredDoc[] = [];
  const written = new Map<string, Written>();
  for (const doc of docs) {
    const key = keyFor(keeper, doc);
    order.push(key);
    const record = recordOf(doc, key);
    const now: Written = { signature: signatureOf(record), text: record.text };
    written.set(key, now);
    const before = keeper.written.get(key);
    // Texts are compared by identity first: an untouched tab keeps the very string it had.
    if (!before || before.signature !== now.signature || before.text !== now.text) puts.push(record);
  }
  const kept = new Set(order);
  const deletes = [...keeper.written.keys()].filter((key) => !kept.has(key));
  const activeKey = docs.some((d) => d.id === activeId) ? keyFor(keeper, docs.find((d) => d.id === activeId)!) : null;
  const meta: StoredMeta = { version: 1, order, activeKey, cursor };
  const metaJson = JSON.stringify(meta);
  if (puts.length === 0 && deletes.length === 0 && metaJson === keeper.meta) return true;

  try {
    await keeper.store.write({ meta, puts, deletes });
  } catch (error) {
    if (!keeper.failing) logError("session", "会话快照写入失败", error);
    keeper.failing = true;
    return false;
  }
  if (keeper.failing) logInfo("session", "会话快照恢复写入");
  keeper.failing = false;
  keeper.written = written;
  keeper.meta = metaJson;
  for (const id of [...keeper.keys.keys()]) if (!docs.some((d) => d.id === id)) keeper.keys.delete(id);
  return true;
}

/**
 * Writes the snapshot of the open tabs now: the changed tab records and the order into the
 * session database (awaited until durable), and the limited form into the preference
 * `session`. Answers whether the database took it. Writes queue one after the other; before
 * the start has restored the last session nothing is written and the answer is true, since
 * the store still holds that session whole.
 */
export function saveSession(host: SessionHost): Promise<boolean> {
  const keeper = keeperOf(host);
  if (!keeper.ready) return Promise.resolve(true);
  const run = keeper.chain.then(() => writeSnapshot(host, keeper));
  keeper.chain = run.catch(() => false);
  return run.catch(() => false);
}

/** `saveSession` 1,200 ms from now, unless one is pending already. */
export function scheduleSessionSave(host: SessionHost): void {
  if (host.sessionTimer !== null) return;
  host.sessionTimer = setTimeout(() => {
    host.sessionTimer = null;
    void saveSession(host);
  }, SESSION_SAVE_DELAY_MS);
}

/** Drops a pending `scheduleSessionSave`. */
export function cancelSessionSave(host: SessionHost): void {
  if (host.sessionTimer !== null) clearTimeout(host.sessionTimer);
  host.sessionTimer = null;
}

/** One tab to bring back: a preference entry, or a database record with its key. */
export interface RestoreEntry extends Omit<SessionDocEntry, "cursor"> {
  key?: string;
  lossy?: Document["lossy"];
}

/** What `restoreSession` brings back, in tab order. */
export interface RestorePlan {
  docs: RestoreEntry[];
  activeIndex: number;
  /** Documents left out before (for their size), counted with those that fail now. */
  dropped: number;
  /** The active tab's caret. */
  cursor: Cursor;
}

/** The plan of a database snapshot: the records in their order; a key without a record is skipped. */
export function planFromStored(stored: StoredSnapshot): RestorePlan {
  const docs: RestoreEntry[] = [];
  let activeIndex = 0;
  for (const key of stored.meta.order) {
    const record = stored.docs.get(key);
    if (!record) continue;
    if (key === stored.meta.activeKey) activeIndex = docs.length;
    docs.push({ ...record });
  }
  return { docs, activeIndex, dropped: 0, cursor: stored.meta.cursor };
}

/** The plan of the preference form. */
export function planFromSession(snapshot: SessionSnapshot): RestorePlan {
  const active = snapshot.docs[snapshot.activeIndex];
  return {
    docs: snapshot.docs.map(({ cursor: _cursor, ...entry }) => entry),
    activeIndex: snapshot.activeIndex,
    dropped: snapshot.dropped,
    cursor: active ? active.cursor : { line: 1, col: 1 },
  };
}

/** A file's bytes, or null when it cannot be read; the read is started at once. */
function startRead(host: SessionHost, path: string): Promise<Uint8Array | null> {
  if (!host.platform.readFile) return Promise.resolve(null);
  return host.platform.readFile(path).catch(() => null);
}

async function fileTextOf(bytes: Promise<Uint8Array | null>) {
  const read = await bytes;
  if (!read) return null;
  try {
    return await readFileText(read);
  } catch {
    return null;
  }
}

/** The document an entry comes back as, or null when it cannot; `bytes` is its file's read. */
async function restoreEntry(host: SessionHost, entry: RestoreEntry, bytes: Promise<Uint8Array | null>): Promise<Document | null> {
  const base = { name: entry.name, mode: entry.mode, viewMode: entry.viewMode, auto: entry.auto };
  if (entry.path === null) {
    const text = entry.text ?? "";
    return { id: nextDocId(host), ...base, path: null, encoding: entry.encoding, eol: entry.eol, text, savedText: "", lossy: false };
  }
  const read = await fileTextOf(bytes);
  if (!read) {
    // The file is gone or unreadable: a tab that held edits comes back as its text alone.
    if (entry.text === undefined) return null;
    return { id: nextDocId(host), ...base, path: null, encoding: entry.encoding, eol: entry.eol, text: entry.text, savedText: "", lossy: false };
  }
  if (entry.text === undefined || entry.text === read.text) {
    // Read exactly as opening reads it: a file that a save would alter is marked so.
    return { id: nextDocId(host), ...base, path: entry.path, encoding: read.encoding, eol: read.eol, text: read.text, savedText: read.text, lossy: read.lossy };
  }
  // Edits that never reached the file: shown modified over the file's text.
  return {
    id: nextDocId(host),
    ...base,
    path: entry.path,
    encoding: entry.encoding,
    eol: entry.eol,
    text: entry.text,
    savedText: read.text,
    lossy: entry.lossy || read.lossy,
  };
}

function placeCursor(host: SessionHost, cursor: Cursor): void {
  const editor = host.editor;
  if (!editor?.lineInfo || !editor.selectRange) return;
  const line = editor.lineInfo(cursor.line);
  const at = line.from + Math.min(Math.max(0, cursor.col - 1), line.text.length);
  editor.selectRange(at, at);
}

/**
 * Brings the tabs of a snapshot back, in order, reading each file afresh, and answers how
 * many came back. Files that cannot be read and documents left out for their size are
 * counted in one "msg.sessionPartial" toast. The remembered tab (else the first) becomes
 * active with its caret. No snapshot is written meanwhile.
 */
export async function restoreSession(host: SessionHost, plan: RestorePlan): Promise<number> {
  const keeper = keeperOf(host);
  const wasReady = keeper.ready;
  keeper.ready = false;
  try {
    let restored = 0;
    let failed = plan.dropped;
    let activeId = 0;
    // The files are asked for in tab order, all at once, so that one read's round trip does
    // not wait for the next; the tabs then come back one after the other.
    const reads = plan.docs.map((entry) => (entry.path === null ? Promise.resolve(null) : startRead(host, entry.path)));
    for (let i = 0; i < plan.docs.length; i++) {
      const entry = plan.docs[i]!;
      const doc = await restoreEntry(host, entry, reads[i]!);
      if (!doc) {
        failed++;
        continue;
      }
      host.state.docs.push(doc);
      restored++;
      if (entry.key && keeper.written.has(entry.key)) keeper.keys.set(doc.id, entry.key);
      if (i === plan.activeIndex) activeId = doc.id;
    }
    if (failed > 0) toast("msg.sessionPartial", { n: failed });
    if (restored === 0) return 0;
    const first = host.state.docs[host.state.docs.length - restored]!;
    activate(host, activeId || first.id);
    if (activeId) placeCursor(host, plan.cursor);
    return restored;
  } finally {
    keeper.ready = wasReady;
  }
}

/**
 * Starts reading the stored snapshot, so that the database's work overlaps the rest of the
 * start; `restoreAtStart` takes the answer.
 */
export function loadStoredSession(host: SessionHost): void {
  const keeper = keeperOf(host);
  keeper.loading ??= keeper.store.load().catch(() => null);
}

/**
 * The start's restore: the database snapshot when it has a readable one, else the
 * preference form read at start (`sessionPref`). Answers the number of restored tabs; 0
 * means the caller opens a new document. From here on snapshots are written.
 */
export async function restoreAtStart(host: SessionHost, sessionPref: string | null): Promise<number> {
  const keeper = keeperOf(host);
  try {
    loadStoredSession(host);
    const stored = await keeper.loading;
    keeper.loading = null;
    if (stored) {
      // What the store holds, so that tabs that come back unchanged are not written again.
      for (const record of stored.docs.values()) keeper.written.set(record.key, { signature: signatureOf(record), text: record.text });
      keeper.meta = JSON.stringify(stored.meta);
      return await restoreSession(host, planFromStored(stored));
    }
    const snapshot = parseSession(sessionPref);
    return snapshot ? await restoreSession(host, planFromSession(snapshot)) : 0;
  } finally {
    keeper.ready = true;
    // The tabs that failed to come back leave the store with the next snapshot.
    scheduleSessionSave(host);
  }
}
