export { parseRecent, pushRecent, rememberRecent, clearRecent, RECENT_MAX } from "./recent";
export {
  buildSession, parseSession, parseSessionDoc, EMPTY_SESSION_JSON, SESSION_BUDGET, SESSION_DOC_MAX, SESSION_VERSION,
  type SessionDocEntry, type SessionSnapshot,
} from "./snapshot";
export {
  IndexedDbSnapshotStore, readStoredDoc, readStoredMeta, SESSION_DB_NAME, SESSION_DB_VERSION,
  type SnapshotStore, type SnapshotChange, type StoredDoc, type StoredMeta, type StoredSnapshot,
} from "./store";
export {
  saveSession, scheduleSessionSave, cancelSessionSave, restoreSession, restoreAtStart, loadStoredSession, useSnapshotStore,
  planFromStored, planFromSession, SESSION_SAVE_DELAY_MS, type RestoreEntry, type RestorePlan,
} from "./session";
export { clampAutoSaveInterval, scheduleAutoSave, runAutoSave, toggleAutoSave, openAutoSaveInterval } from "./auto-save";
export type { SessionHost, SessionEditor } from "./host";
