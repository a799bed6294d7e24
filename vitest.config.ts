import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["tests/web/**/*.test.ts"],
    environment: "node",
    // Build-time tables (GB18030) must exist before any test imports them.
    globalSetup: ["tests/web/global-setup.ts"],
    // Seeded and real-dictionary tests take seconds on a loaded CI machine; a limit is a hang
    // guard here, not a speed check.
    testTimeout: 60000,
  },
});
