import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["tests/web/**/*.test.ts"],
    environment: "node",
    // Build-time tables (GB18030) must exist before any test imports them.
    globalSetup: ["tests/web/global-setup.ts"],
  },
});
