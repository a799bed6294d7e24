/** The file kinds whose dialog filters are known; any other kind opens an unfiltered dialog. */
export type FileKind = "text" | "pdf";

/** A file as the page names it: the full path and its base name. */
export interface FileRef {
  path: string;
  name: string;
}

/** Result of `openFile`: the chosen file and its contents. */
export interface OpenedFile {
  file: FileRef;
  bytes: Uint8Array;
}

/** Result of `saveFile`. */
export type SavedFile = FileRef;

/** What `saveFile` needs of a document: its path (none until first saved) and name. */
export interface SaveTarget {
  path?: string | null;
  name?: string;
}

/** Options of `saveFile`'s dialog. */
export interface SaveOptions {
  /** Proposed file name. Defaults to the document's name, else "untitled.md". */
  name?: string;
  /** Name of the one filter made from `extensions`. Defaults to "File". */
  description?: string;
  /** Extensions (without dot) of the one filter; empty or absent: the "text" filters and every file. */
  extensions?: string[];
  /**
   * What the dialog adds to a typed name without an extension while the document filter is
   * chosen. Defaults to the filter's first extension ("md" for the "text" filters).
   */
  defaultExtension?: string;
  /** MIME type of what is saved, for back ends whose dialogs filter by type. */
  mime?: string;
}

/** One entry of `list_dir`. */
export interface DirEntry {
  name: string;
  path: string;
  isDir: boolean;
  hasChildren: boolean;
}

/** A chat application found by `share_targets`; `id` is its executable path. */
export interface ShareTarget {
  id: string;
  label: string;
}

/** One clipboard snapshot of the native side. */
export interface ClipboardCapture {
  text: string;
  html: string | null;
  hasRtf: boolean;
  formats: string[];
  sourceProcess: string | null;
  sourceTitle: string | null;
  excluded: boolean;
  reason: string | null;
  /** Unix time in milliseconds. */
  capturedAt: number;
}

/** The port a relay is bound to. */
export interface PortInfo {
  port: number;
}

/** Port and token for starting a relay. */
export interface RelayOptions {
  port: number;
  token: string;
}

export type PrintOutcome = "printed" | "cancelled";
/** The desktop's preferred colour scheme. */
export type ColorScheme = "light" | "dark";
/** What `share_to` answers when it succeeded. */
export type ShareToAnswer = "focused" | "launched";

/** Routes of the LAN relay; an unknown route reads as "inbox". */
export type LanRoute = "inbox" | "outbox" | "pair" | "pair-code" | "whoami";

/** Writes one error entry to the run log: scope, message, optional detail. */
export type PlatformLogger = (scope: string, message: string, detail?: string) => void;
