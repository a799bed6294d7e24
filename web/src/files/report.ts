import { toast } from "../app/hooks";
import { logError } from "../shell/log";

/** The text of a failure as the user sees it: the native side's text unchanged. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return typeof error === "string" ? error : String(error);
}

/** A toast's text key and its placeholder values. */
export interface FailureMessage {
  key: string;
  params?: Record<string, string | number>;
}

const BYTES_PER_MIB = 1024 * 1024;

/** Bytes in MiB with one decimal, and never "0.0" for a file that has bytes. */
function mebibytes(bytes: number): string {
  const mib = bytes / BYTES_PER_MIB;
  return bytes > 0 && mib < 0.1 ? "0.1" : mib.toFixed(1).replace(/\.0$/, "");
}

// The native side's refusals that the page words in the interface language; their texts
// come from src/files/errors.cpp and src/files/path_text.cpp.
const NATIVE_REFUSALS: readonly { pattern: RegExp; message: (m: RegExpMatchArray) => FailureMessage }[] = [
  {
    pattern: /^File too large: (\d+) bytes, the limit is (\d+) bytes \(os error \d+\)$/,
    message: (m) => ({ key: "msg.fileTooLarge", params: { size: mebibytes(Number(m[1])), limit: mebibytes(Number(m[2])) } }),
  },
  {
    pattern: /^File name is not valid UTF-8: (.*) \(os error \d+\)$/s,
    message: (m) => ({ key: "msg.pathNotUtf8", params: { path: m[1] ?? "" } }),
  },
];

/**
 * What a toast shows for a failure text: the native side's own text unchanged, except for
 * the refusals that have a text of their own in the interface language.
 */
export function failureMessage(text: string): FailureMessage {
  for (const { pattern, message } of NATIVE_REFUSALS) {
    const m = text.match(pattern);
    if (m) return message(m);
  }
  return { key: text };
}

/** A failed file operation: its text in a toast, and an error entry in the run log. */
export function reportFailure(message: string, error: unknown, detail?: string): void {
  const text = failureText(error);
  const shown = failureMessage(text);
  toast(shown.key, shown.params);
  logError("files", message, detail ? `${detail}: ${text}` : text);
}
