import "../styles/theme.css";
import "../styles/base.css";
import { App, keepAppHeight, renderStartFailure, setToastHook } from "./app";
import { setPlatformLogger } from "./platform";
import { installErrorHooks, logError, logInfo, showToast, translate } from "./shell";

// Before anything else, so that start-up errors are recorded.
installErrorHooks();
setPlatformLogger((scope, message, detail) => logError(scope, message, detail));
setToastHook((key, params) => showToast(translate(key, params)));
keepAppHeight();
logInfo("app", "应用启动");

// A constructor failure (a missing element) is deliberately not caught here: it
// reaches the uncaught-error hook as it is.
const app = new App();
// One handle for the debugging console and the end-to-end tests.
(window as unknown as { __qbApp: App }).__qbApp = app;
app.init().then(
  () => {
    // Lets tools that drive the window (and the start-up benchmark) see that the start is complete;
    // the benchmark reads the mark's time to tell the page's part of the start from the native one.
    performance.mark("page-ready");
    document.documentElement.dataset.qbReady = "1";
  },
  (error: unknown) => {
    document.documentElement.dataset.qbReady = "failed";
    logError("app", "初始化失败", error);
    renderStartFailure(document.getElementById("app"), error);
  },
);
