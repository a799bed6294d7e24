import { TICKET_FETCH_FAILED } from "./errors";

/** Content type of a refused one-time address; the body is the native refusal's text in UTF-8. */
export const TICKET_REFUSAL_TYPE = "text/x-quillbook-refusal";

/** Takes the bytes behind a one-time address; rejects with the native refusal text unchanged. */
export type FetchBytes = (url: string) => Promise<Uint8Array>;

/**
 * Fetches a one-time address of the program's own scheme as bytes, as they are. XHR, not
 * `fetch`: this web view's `fetch` does not reach a custom scheme.
 */
export function fetchTicketBytes(url: string): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("GET", url);
    xhr.responseType = "arraybuffer";
    xhr.onload = () => {
      const bytes = new Uint8Array(xhr.response as ArrayBuffer);
      if ((xhr.getResponseHeader("Content-Type") ?? "").startsWith(TICKET_REFUSAL_TYPE)) {
        reject(new TextDecoder().decode(bytes));
      } else {
        resolve(bytes);
      }
    };
    xhr.onerror = () => reject(TICKET_FETCH_FAILED);
    xhr.send();
  });
}
