/** One filter of a native file dialog. */
export interface DialogFilter {
  name: string;
  /** Without the dot; "*" stands for every file. */
  extensions: string[];
  /**
   * What a save adds to a typed name without an extension while this filter is chosen.
   * Defaults to the first extension; a filter of only "*" adds nothing.
   */
  defaultExtension?: string;
}

/** An event as the shell delivers it to a listener. */
export interface ShellEvent {
  event: string;
  payload: unknown;
}

/**
 * The shell's global API object, defined by a script that the native side injects
 * before the page's own scripts run.
 */
export interface ShellApi {
  core: {
    /**
     * Calls a native command; rejects with the command's error text (a string), unchanged.
     * A top-level argument that is a `Uint8Array` arrives as bytes; large strings and byte
     * arrays cross outside the channel's JSON.
     */
    invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  };
  event: {
    /** Subscribes to a native event; answers the function that ends the subscription. */
    listen(event: string, handler: (e: ShellEvent) => void): Promise<() => void>;
  };
  dialog: {
    /** Native open dialog; null when cancelled, an array only with `multiple`. */
    open(options?: {
      title?: string;
      filters?: DialogFilter[];
      multiple?: boolean;
      directory?: boolean;
      defaultPath?: string;
    }): Promise<string | string[] | null>;
    /** Native save dialog; null when cancelled. */
    save(options?: { title?: string; filters?: DialogFilter[]; defaultPath?: string }): Promise<string | null>;
    message(message: string, options?: { title?: string; kind?: string }): Promise<null>;
  };
}

/**
 * The shell's own event for files dropped on the window; payload `{paths, position}`, and
 * `refused` (the native refusal texts) when some dropped names are not valid UTF-8.
 */
export const DRAG_DROP_EVENT = "drag-drop";

declare global {
  interface Window {
    __QB_SHELL__?: ShellApi;
  }
}

/**
 * The shell's API object, or undefined outside the program's own windows. This is
 * the one place that reads the global, so everything else can be given a fake.
 */
export function getShellApi(): ShellApi | undefined {
  return typeof window === "undefined" ? undefined : window.__QB_SHELL__;
}
