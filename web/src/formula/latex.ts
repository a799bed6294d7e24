const PLACEHOLDER = "\\placeholder";

/** The end of the group that opens at `open` (a "{" or "["), or -1 when it never closes. */
function groupEnd(text: string, open: number): number {
  const opener = text[open];
  const closer = opener === "{" ? "}" : "]";
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const ch = text[i];
    if (ch === "\\") {
      i++;
      continue;
    }
    if (ch === opener) depth++;
    else if (ch === closer && --depth === 0) return i;
  }
  return -1;
}

/**
 * `latex` with every `\placeholder[id]{body}` replaced by its body. KaTeX does not
 * know MathLive's placeholders and shows them as unknown commands in red, and a
 * formula inserted into a document must not keep them either.
 */
export function withoutPlaceholders(latex: string): string {
  let out = "";
  let from = 0;
  for (;;) {
    const at = latex.indexOf(PLACEHOLDER, from);
    if (at < 0) return out + latex.slice(from);
    let next = at + PLACEHOLDER.length;
    // "\placeholders" would be another command.
    if (/[A-Za-z]/.test(latex[next] ?? "")) {
      out += latex.slice(from, next);
      from = next;
      continue;
    }
    out += latex.slice(from, at);
    while (latex[next] === " ") next++;
    if (latex[next] === "[") {
      const end = groupEnd(latex, next);
      if (end > 0) next = end + 1;
    }
    while (latex[next] === " ") next++;
    if (latex[next] === "{") {
      const end = groupEnd(latex, next);
      if (end > 0) {
        out += withoutPlaceholders(latex.slice(next + 1, end));
        next = end + 1;
      }
    }
    from = next;
  }
}
