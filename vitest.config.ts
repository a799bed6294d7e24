import { defineConfig } from "vitest/config";

export default defineConfig({
  // The page's build hands Markdown files over as their text; so does this.
  plugins: [
    {
      name: "markdown-as-text",
      transform(code, id) {
        return id.endsWith(".md") ? { code: `export default ${JSON.stringify(code)};`, map: null } : null;
      },
    },
  ],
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
