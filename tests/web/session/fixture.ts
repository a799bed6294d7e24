import { vi } from "vitest";
import type { SessionHost } from "../../../web/src/session";
import * as session from "../../../web/src/session";
import type { SnapshotChange, SnapshotStore, StoredDoc, StoredSnapshot } from "../../../web/src/session";
import { onTextChange } from "../../../web/src/documents/document-app";
import { FakeEditor, makeHost, type TestHost } from "../files/fixture";

/** A snapshot store in memory that keeps every change it was given, and fails on demand. */
export class MemoryStore implements SnapshotStore {
  snapshot: StoredSnapshot | null = null;
  readonly writes: SnapshotChange[] = [];
  failing = false;

  async load(): Promise<StoredSnapshot | null> {
    if (!this.snapshot) return null;
    return { meta: structuredClone(this.snapshot.meta), docs: new Map([...this.snapshot.docs].map(([k, d]) => [k, { ...d }])) };
  }

  async write(change: SnapshotChange): Promise<void> {
    if (this.failing) throw new Error("QuotaExceededError");
    this.writes.push(change);
    const docs = new Map(this.snapshot?.docs ?? []);
    for (const key of change.deletes) docs.delete(key);
    for (const doc of change.puts) docs.set(doc.key, { ...doc });
    this.snapshot = { meta: structuredClone(change.meta), docs };
  }

  /** The stored tabs in their order. */
  tabs(): StoredDoc[] {
    if (!this.snapshot) return [];
    return this.snapshot.meta.order.map((key) => this.snapshot!.docs.get(key)!);
  }
}

/** The editor with the caret placement the restore uses. */
export class CaretEditor extends FakeEditor {
  lineInfo(n: number): { from: number; to: number; text: string } {
    const lines = this.value.split("\n");
    const index = Math.min(Math.max(1, n), lines.length) - 1;
    const from = lines.slice(0, index).reduce((sum, l) => sum + l.length + 1, 0);
    const text = lines[index] ?? "";
    return { from, to: from + text.length, text };
  }
  selectRange(a: number, _b: number): void {
    this.cursor = a;
  }
}

export interface SessionTestHost extends Omit<SessionHost, "platform" | "editor" | "renderText" | "renderPanes">, Pick<TestHost, "platform" | "renderText" | "renderPanes"> {
  readonly editor: CaretEditor;
  readonly store: MemoryStore;
  /** The preferences the platform stored. */
  readonly prefs: Map<string, string>;
  renderMenubar: ReturnType<typeof vi.fn>;
  renderTabbar: ReturnType<typeof vi.fn>;
  renderStatusbar: ReturnType<typeof vi.fn>;
}

/**
 * A document host whose session goes to a memory store, with the App's session hooks wired
 * as the App wires them. The start's restore has run (with nothing to restore) unless
 * `started` is false.
 */
export async function makeSessionHost(options: { started?: boolean; store?: MemoryStore } = {}): Promise<SessionTestHost> {
  const base = makeHost({ editor: false });
  const store = options.store ?? new MemoryStore();
  const host = Object.assign(base, {
    store,
    sessionTimer: null,
    autoSaveTimer: null,
    renderMenubar: vi.fn(),
    renderTabbar: vi.fn(),
    renderStatusbar: vi.fn(),
  }) as unknown as SessionTestHost;
  const editor = new CaretEditor((text) => onTextChange(host, text));
  const prefs = new Map<string, string>();
  Object.assign(host.platform, {
    getPref: async (key: string) => prefs.get(key) ?? null,
    setPref: async (key: string, value: string) => void prefs.set(key, value),
  });
  Object.assign(host, {
    editor,
    prefs,
    saveSession: () => session.saveSession(host),
    scheduleSessionSave: () => session.scheduleSessionSave(host),
    cancelSessionSave: () => session.cancelSessionSave(host),
    rememberRecent: (entry: { path: string; name: string }) => session.rememberRecent(host, entry),
  });
  session.useSnapshotStore(host, store);
  if (options.started !== false) await session.restoreAtStart(host, null);
  session.cancelSessionSave(host);
  return host;
}
