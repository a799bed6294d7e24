import { toast } from "../app/hooks";
import { logError } from "../shell/log";

/** The text of a failure as the user sees it: the native side's text unchanged. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return typeof error === "string" ? error : String(error);
}

/** A failed file operation: its text in a toast, and an error entry in the run log. */
export function reportFailure(message: string, error: unknown, detail?: string): void {
  const text = failureText(error);
  toast(text);
  logError("files", message, detail ? `${detail}: ${text}` : text);
}
