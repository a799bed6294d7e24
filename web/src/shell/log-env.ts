import { runLog, type RunLog } from "./log";

/// What the start-up records about the machine it runs on.
export interface EnvironmentSnapshot {
  /// The Platform's `kind`.
  platform: string;
  /// The theme as chosen ("auto", …) and as resolved ("dark", …).
  theme: string;
  resolvedTheme: string;
  lang: string;
  /// The viewport in CSS pixels, and the device pixel ratio.
  width: number;
  height: number;
  pixelRatio: number;
  userAgent: string;
  /// The editor's font stack as CSS text.
  fontStack: string;
}

/// The font families of each CJK font, by font id in table order: a CSS
/// family list or a list of names. An empty one names no font.
export type CjkFamilies = Readonly<Record<string, string | readonly string[]>>;

/// Whether the web view has `family` at 16 px.
export type FontCheck = (family: string) => boolean;

function firstFamily(families: string | readonly string[]): string {
  const first = typeof families === "string" ? (families.split(",")[0] ?? "") : (families[0] ?? "");
  return first.trim().replace(/^(['"])(.*)\1$/, "$2").trim();
}

function webViewHasFont(family: string): boolean {
  try {
    return document.fonts.check(`16px "${family.replace(/["\\]/g, "\\$&")}"`);
  } catch {
    return false;
  }
}

/// Record the environment at start: one info entry "环境快照" with a
/// "name=value" line per field, and one "中文字体可用性" with the availability
/// of each CJK font's first family. A font that names no family counts as
/// available.
export function logEnvironment(
  snapshot: EnvironmentSnapshot,
  cjkFamilies: CjkFamilies,
  hasFont: FontCheck = webViewHasFont,
  log: RunLog = runLog,
): void {
  log.info(
    "env",
    "环境快照",
    [
      `platform=${snapshot.platform}`,
      `theme=${snapshot.theme}→${snapshot.resolvedTheme}`,
      `lang=${snapshot.lang}`,
      `viewport=${snapshot.width}x${snapshot.height}@${snapshot.pixelRatio}`,
      `userAgent=${snapshot.userAgent}`,
      `font=${snapshot.fontStack}`,
    ].join("\n"),
  );
  const lines = Object.entries(cjkFamilies).map(([id, families]) => {
    const family = firstFamily(families);
    if (family === "") return `${id}: (不指定) → 可用`;
    return `${id}: ${family} → ${hasFont(family) ? "可用" : "缺失"}`;
  });
  log.info("env", "中文字体可用性", lines.join("\n"));
}
