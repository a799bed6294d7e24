import { execFileSync } from "node:child_process";

export default function setup(): void {
  execFileSync(process.execPath, ["web/tools/generate.mjs"], { stdio: "inherit" });
}
