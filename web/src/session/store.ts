import type { Cursor } from "../app/types";
import type { Loss } from "../documents/file-text";
import { isRecord } from "../util/json";
import { readTabFields, type TabFields } from "./snapshot";

// The session snapshot's own database. The web view writes local storage to disk only now
// and then (a value rewritten every second came back tens of seconds old after a kill), while
// a completed IndexedDB transaction survives one: so every tab and every unsaved text lives
// here, one record per tab, and only the tabs that changed are written again.

/** The database of the snapshot. */
export const SESSION_DB_NAME = "quillbook-session";
export const SESSION_DB_VERSION = 1;
/** Object store of the tab records, keyed by their `key`. */
const DOCS = "docs";
/** Object store of the one order-and-caret record. */
const META = "meta";
const META_KEY = "snapshot";

/** Error texts of the store. */
export const SESSION_DB_UNAVAILABLE = "indexedDB unavailable";
export const SESSION_DB_OPEN_FAILED = "indexedDB open failed";
export const SESSION_DB_WRITE_FAILED = "indexedDB write failed";

/** One tab as stored. */
export interface StoredDoc extends TabFields {
  /** Stable for the tab across the snapshots of a run and into the next start. */
  key: string;
  lossy: Loss;
  /** The text of a tab without a file, or of one whose text its file does not hold. */
  text?: string;
}

/** The tab order and the caret: small, rewritten with every snapshot. */
export interface StoredMeta {
  version: 1;
  order: string[];
  activeKey: string | null;
  cursor: Cursor;
}

export interface StoredSnapshot {
  meta: StoredMeta;
  docs: Map<string, StoredDoc>;
}

/** One snapshot's writes: the records that changed, those of closed tabs, and the order. */
export interface SnapshotChange {
  meta: StoredMeta;
  puts: StoredDoc[];
  deletes: string[];
}

/** Where snapshots go. `write` completes only once the change is durable. */
export interface SnapshotStore {
  /** The stored snapshot; null when there is none or it cannot be read. */
  load(): Promise<StoredSnapshot | null>;
  write(change: SnapshotChange): Promise<void>;
}

/** A stored tab record, or null when it is not one. */
export function readStoredDoc(value: unknown): StoredDoc | null {
  if (!isRecord(value)) return null;
  const { key, text } = value;
  if (typeof key !== "string") return null;
  const fields = readTabFields(value);
  if (!fields) return null;
  const doc: StoredDoc = {
    key,
    ...fields,
    lossy: value.lossy === "malformed" || value.lossy === "changed" ? value.lossy : false,
  };
  if (typeof text === "string") doc.text = text;
  return doc;
}

/** The order-and-caret record, or null when it is not one. */
export function readStoredMeta(value: unknown): StoredMeta | null {
  if (!isRecord(value) || value.version !== 1 || !Array.isArray(value.order)) return null;
  if (!value.order.every((k) => typeof k === "string")) return null;
  const activeKey = typeof value.activeKey === "string" ? value.activeKey : null;
  const c = isRecord(value.cursor) ? value.cursor : {};
  const line = typeof c.line === "number" && Number.isFinite(c.line) ? Math.max(1, Math.round(c.line)) : 1;
  const col = typeof c.col === "number" && Number.isFinite(c.col) ? Math.max(1, Math.round(c.col)) : 1;
  return { version: 1, order: value.order as string[], activeKey, cursor: { line, col } };
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error(SESSION_DB_WRITE_FAILED));
  });
}

/** The snapshot store in the page's IndexedDB. One connection serves the whole run. */
export class IndexedDbSnapshotStore implements SnapshotStore {
  private connection: Promise<IDBDatabase> | null = null;

  constructor(private readonly factory: () => IDBFactory | undefined = () => globalThis.indexedDB) {}

  private open(): Promise<IDBDatabase> {
    this.connection ??= new Promise<IDBDatabase>((resolve, reject) => {
      const idb = this.factory();
      if (!idb) return reject(new Error(SESSION_DB_UNAVAILABLE));
      const req = idb.open(SESSION_DB_NAME, SESSION_DB_VERSION);
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains(DOCS)) db.createObjectStore(DOCS, { keyPath: "key" });
        if (!db.objectStoreNames.contains(META)) db.createObjectStore(META);
      };
      req.onsuccess = () => {
        const db = req.result;
        // Another holder asking for a newer version, or the browser closing it: the next
        // snapshot opens it again.
        db.onversionchange = () => {
          db.close();
          this.connection = null;
        };
        db.onclose = () => {
          this.connection = null;
        };
        resolve(db);
      };
      req.onerror = () => reject(req.error ?? new Error(SESSION_DB_OPEN_FAILED));
      req.onblocked = () => reject(new Error(SESSION_DB_OPEN_FAILED));
    }).catch((error: unknown) => {
      this.connection = null;
      throw error;
    });
    return this.connection;
  }

  async load(): Promise<StoredSnapshot | null> {
    let db: IDBDatabase;
    try {
      db = await this.open();
    } catch {
      return null;
    }
    try {
      const tx = db.transaction([DOCS, META], "readonly");
      const [metaValue, records] = await Promise.all([
        request(tx.objectStore(META).get(META_KEY)),
        request(tx.objectStore(DOCS).getAll()),
      ]);
      const meta = readStoredMeta(metaValue);
      if (!meta) return null;
      const docs = new Map<string, StoredDoc>();
      for (const value of records) {
        const doc = readStoredDoc(value);
        if (doc) docs.set(doc.key, doc);
      }
      return { meta, docs };
    } catch {
      return null;
    }
  }

  async write(change: SnapshotChange): Promise<void> {
    const db = await this.open();
    await new Promise<void>((resolve, reject) => {
      // "strict": the transaction completes only once the data is on disk.
      const tx = db.transaction([DOCS, META], "readwrite", { durability: "strict" });
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error ?? new Error(SESSION_DB_WRITE_FAILED));
      tx.onabort = () => reject(tx.error ?? new Error(SESSION_DB_WRITE_FAILED));
      const docs = tx.objectStore(DOCS);
      for (const key of change.deletes) docs.delete(key);
      for (const doc of change.puts) docs.put(doc);
      tx.objectStore(META).put(change.meta, META_KEY);
    });
  }
}
