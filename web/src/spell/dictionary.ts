/** A Hunspell dictionary as text: the affix file and the word file. */
export interface DictionaryText {
  aff: string;
  dic: string;
}

/** Where the dictionary's two files are, as addresses. */
export interface DictionaryUrls {
  aff: string;
  dic: string;
}

/** Reads one file as text; rejects when it cannot. */
export type TextReader = (url: string) => Promise<string>;

// The program's origin answers a missing file with the start page and status 200, so
// a file is only taken for what it claims to be by its contents.

/** Whether the text looks like a Hunspell affix file (ours begins with its encoding). */
export function isAffixText(text: string): boolean {
  return /^\uFEFF?SET\s/.test(text);
}

/** Whether the text looks like a Hunspell word file: a first line holding the word count. */
export function isWordListText(text: string): boolean {
  return /^\uFEFF?\d+\s*(?:\r?\n|$)/.test(text);
}

/**
 * Reads the two files and checks their contents; null when either cannot be read or
 * is not what it should be (so spell checking marks nothing).
 */
export async function loadDictionary(urls: DictionaryUrls, read: TextReader): Promise<DictionaryText | null> {
  try {
    const [aff, dic] = await Promise.all([read(urls.aff), read(urls.dic)]);
    return isAffixText(aff) && isWordListText(dic) ? { aff, dic } : null;
  } catch {
    return null;
  }
}

/**
 * Reads a file of the program's origin as text with XHR: `fetch` does not work on the
 * program's own scheme.
 */
export function readWithXhr(url: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("GET", url);
    request.responseType = "text";
    request.onload = () => {
      // A custom scheme may report 0 for a good answer.
      if (request.status === 0 || (request.status >= 200 && request.status < 300)) resolve(request.responseText);
      else reject(new Error(`${url}: status ${request.status}`));
    };
    request.onerror = () => reject(new Error(`${url}: could not be read`));
    request.send();
  });
}
