/// A Markdown link. An empty (or blank) text shows the address instead, which
/// reads better than an empty pair of brackets. `url` is used as given.
export function markdownLink(text: string, url: string): string {
  const label = text.trim() || url;
  return `[${label}](${url})`;
}

/// A Markdown image; an empty alt text is allowed. `url` is used as given.
export function markdownImage(alt: string, url: string): string {
  return `![${alt.trim()}](${url})`;
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

/// Local date and time as "2026-03-07 09:05:03": the year as it is, every
/// other field two digits, hours 00 to 23.
export function formatDateTime(date: Date): string {
  const day = [twoDigits(date.getMonth() + 1), twoDigits(date.getDate())];
  const time = [date.getHours(), date.getMinutes(), date.getSeconds()].map(twoDigits);
  return `${date.getFullYear()}-${day.join("-")} ${time.join(":")}`;
}
