// The privacy consent, the welcome and the tutorial in the real program: a profile without
// consent sees the policy before anything else and may only agree or leave; the welcome shows
// until it is left once; the tutorial's contents scroll within the dialog.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { describe, test } from "node:test";
import { makeHome, sleep, startApp, waitFor } from "./harness.mjs";

const escape = (app) => app.page.keyboard.press("Escape");
const dialogs = (app) => app.eval(() => [...document.querySelectorAll("#dialog-host .qb-dialog")].map((d) => d.getAttribute("aria-label")));

describe("the privacy consent", () => {
  test("a profile without consent to this version sees the policy first; Escape does nothing; Disagree exits 0 having restored nothing", async () => {
    const home = makeHome();
    try {
      const first = await startApp({ home });
      await first.eval(() => {
        window.__qbApp.insertText("kept for later", "end");
        // A consent to an earlier version of the policy.
        localStorage.setItem("quillbook.privacyConsent", "2025-01-01");
      });
      await first.close();
      assert.equal(first.exited.code, 0, first.stderr);

      const app = await startApp({ home, agree: false });
      try {
        assert.equal(app.started, "consent");
        assert.deepEqual(await dialogs(app), ["隐私政策"]);
        assert.equal(await app.eval(() => document.activeElement?.dataset.privacy), "agree");
        await escape(app);
        await app.eval(() => document.querySelector(".qb-dialog-backdrop").dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
        await sleep(300);
        assert.deepEqual(await dialogs(app), ["隐私政策"]);
        const state = await app.eval(() => ({ docs: window.__qbApp.state.docs.length, ready: document.documentElement.dataset.qbReady ?? null }));
        assert.deepEqual(state, { docs: 0, ready: null }, "the start waits, with nothing restored");
        await app.eval(() => void setTimeout(() => document.querySelector('[data-privacy="disagree"]').click(), 0));
        assert.deepEqual(await app.exit, { code: 0, signal: null });
      } finally {
        await app.close();
      }

      // The refused start wrote nothing: agreeing later brings the session back.
      const later = await startApp({ home });
      try {
        assert.deepEqual(await later.eval(() => window.__qbApp.state.docs.map((d) => d.text)), ["kept for later"]);
        assert.equal(await later.eval(() => localStorage.getItem("quillbook.privacyConsent")), "2026-10-18");
      } finally {
        await later.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("Help > Privacy Policy reads the policy: no address to open, Escape closes it", async () => {
    const app = await startApp();
    try {
      await app.eval(() => {
        document.querySelector('.qb-menu[data-menu="menu.help"] > .qb-menu-button').click();
        document.querySelector('.qb-menu.qb-open [data-key="menu.privacy"]').click();
      });
      await waitFor("the policy", () => app.eval(() => document.querySelector('[data-privacy="close"]')), 10000);
      const shown = await app.eval(() => ({
        sections: document.querySelectorAll(".qb-privacy-section").length,
        online: document.querySelector('[data-privacy="online"]').disabled,
        focused: document.activeElement?.dataset.privacy,
        text: document.querySelector(".qb-privacy-body").textContent,
      }));
      assert.deepEqual({ ...shown, text: undefined }, { sections: 10, online: true, focused: "close", text: undefined });
      assert.match(shown.text, /~\/\.config\/autostart\/quillbook\.desktop/);
      assert.match(shown.text, /127\.0\.0\.1/);
      await escape(app);
      assert.deepEqual(await dialogs(app), []);
    } finally {
      await app.close();
    }
  });
});

test("Help > About shows the program's picture and only the rows this build can fill", async () => {
  const app = await startApp();
  try {
    await app.eval(() => {
      document.querySelector('.qb-menu[data-menu="menu.help"] > .qb-menu-button').click();
      document.querySelector('.qb-menu.qb-open [data-key="action.about"]').click();
    });
    const about = await waitFor(
      "the About box",
      () =>
        app.eval(async () => {
          const img = document.querySelector(".qb-about-icon");
          if (!img) return null;
          await img.decode();
          return {
            decoded: img.naturalWidth > 0 || img.complete,
            alt: img.alt,
            rows: [...document.querySelectorAll(".qb-about-row")].map((r) => [r.querySelector("dt").textContent, r.querySelector("dd").textContent]),
            focused: document.activeElement?.textContent,
          };
        }),
      10000,
    );
    assert.deepEqual(about, { decoded: true, alt: "Quillbook", rows: [["版本", "v1.3.10"]], focused: "关闭" });
  } finally {
    await app.close();
  }
});

describe("the welcome and the tutorial", () => {
  test("the welcome shows after the first agreement until it is left, here with Escape", async () => {
    const home = makeHome();
    try {
      const app = await startApp({ home, leaveWelcome: false });
      try {
        assert.deepEqual(await dialogs(app), ["欢迎使用 Quillbook"]);
        await escape(app);
        assert.deepEqual(await dialogs(app), []);
        assert.equal(await app.eval(() => localStorage.getItem("quillbook.onboardingSeen")), "on");
      } finally {
        await app.close();
      }
      const again = await startApp({ home, leaveWelcome: false });
      try {
        assert.deepEqual(await dialogs(again), []);
      } finally {
        await again.close();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("the tutorial's contents links scroll inside the dialog; the page does not navigate", async () => {
    const app = await startApp({ leaveWelcome: false });
    try {
      await app.eval(() => document.querySelector('[data-welcome="tutorial"]').click());
      await waitFor("the tutorial", () => app.eval(() => document.querySelectorAll(".qb-tutorial-toc a").length === 18), 10000);
      const url = app.page.url();
      await app.eval(() => document.querySelectorAll(".qb-tutorial-toc a")[16].click());
      const top = await waitFor(
        "the scroll",
        () =>
          app.eval(() => {
            const body = document.querySelector(".qb-tutorial-body");
            const target = document.getElementById("tutorial-h-17");
            const offset = target.getBoundingClientRect().top - body.getBoundingClientRect().top;
            return body.scrollTop > 0 && Math.abs(offset) < 4 && { offset: Math.round(offset) };
          }),
        10000,
      ).catch(() => null);
      assert.notEqual(top, null, "the seventeenth section is at the top of the body");
      assert.equal(app.page.url(), url);
      assert.equal(await app.eval(() => document.documentElement.dataset.qbReady), "1", "the same page");
    } finally {
      await app.close();
    }
  });
});
