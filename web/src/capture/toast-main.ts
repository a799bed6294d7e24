import { getShellApi } from "../platform/shell-api";
import { startCapturePrompt } from "./toast-page";
import "./toast-page.css";

function storage(): Storage | null {
  try {
    return localStorage;
  } catch {
    return null;
  }
}

const scheme = new URLSearchParams(location.search).get("scheme");
startCapturePrompt({
  document,
  // The prompt page talks to the native side only through its three commands.
  invoke: (name) => {
    const shell = getShellApi();
    return shell ? shell.core.invoke(name) : Promise.reject(new Error("no shell"));
  },
  storage: storage(),
  scheme: scheme === "light" || scheme === "dark" ? scheme : null,
  prefersLight: matchMedia("(prefers-color-scheme: light)").matches,
});
