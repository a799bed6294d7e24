import { describe, expect, test } from "vitest";
import { fenceLanguage, languageNameForFile } from "../../../web/src/editor";

describe("languageNameForFile", () => {
  test.for([
    { file: "main.cpp", name: "C++" },
    { file: "MAIN.CPP", name: "C++" },
    { file: "dir/sub/app.py", name: "Python" },
    { file: "C:\\work\\lib.rs", name: "Rust" },
    // Whole-name patterns come before extensions.
    { file: "CMakeLists.txt", name: "CMake" },
    { file: "Dockerfile", name: "Dockerfile" },
    { file: "site/nginx.conf", name: "Nginx" },
    // An extension whose entry is written in capitals.
    { file: "x.BUILD", name: "Python" },
    { file: "notes.md", name: "Markdown" },
    { file: "notes.txt", name: null },
    { file: "README", name: null },
    { file: ".bashrc", name: null },
    { file: "trailing.", name: null },
    { file: "", name: null },
  ])("$file → $name", ({ file, name }) => {
    expect(languageNameForFile(file)).toBe(name);
  });
});

describe("fenceLanguage", () => {
  // The same names as the preview's highlighter takes.
  test.for([
    { info: "py", name: "Python" },
    { info: "Python", name: "Python" },
    { info: "js title=app.js", name: "JavaScript" },
    { info: "rs", name: "Rust" },
    { info: "text", name: null },
    { info: "plaintext", name: null },
    { info: "", name: null },
    { info: "no-such-language", name: null },
  ])("$info → $name", ({ info, name }) => {
    expect(fenceLanguage(info)?.name ?? null).toBe(name);
  });
});
