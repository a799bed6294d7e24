/** Thrown when a bridge method runs outside the program's windows (no shell API object). */
export const SHELL_UNAVAILABLE = "The Quillbook shell API (window.__QB_SHELL__) is unavailable";

/** Thrown by `getPref`/`setPref` when the page has no local storage. */
export const STORAGE_UNAVAILABLE = "Local storage is unavailable";

/** Thrown when a one-time address of the program's own scheme gives no answer at all. */
export const TICKET_FETCH_FAILED = "The contents could not be fetched from the program's own address";
