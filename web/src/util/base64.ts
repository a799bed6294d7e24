// String.fromCharCode.apply takes its arguments on the stack; 32 Ki stays far below
// every engine's argument limit while keeping the number of pieces small.
const CHUNK_BYTES = 0x8000;

/**
 * Encodes bytes as standard base64 with "=" padding, the form file contents take
 * across the native bridge. Works in chunks, so a 10 MB buffer costs a few hundred
 * string pieces rather than one string per byte.
 */
export function bytesToBase64(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let start = 0; start < bytes.length; start += CHUNK_BYTES) {
    const chunk = bytes.subarray(start, start + CHUNK_BYTES);
    pieces.push(String.fromCharCode.apply(null, chunk as unknown as number[]));
  }
  return btoa(pieces.join(""));
}

/**
 * Decodes standard base64 (padded or not; ASCII white space is ignored) into bytes.
 * Throws the engine's `InvalidCharacterError` on text that is not base64.
 */
export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
