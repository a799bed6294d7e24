import type { Plugin } from "../app/plugin-registry";
import { logError } from "../shell/log";
import { translate } from "../shell/i18n/translate";
import { ICON_PATHS } from "../ui/icons";
import type { FormulaContext } from "./panel";
import "./formula.css";

/** The sigma icon of the panel's tool-bar button, as markup (built in, never outside text). */
const SIGMA_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="15" height="15" fill="none" stroke="currentColor" ' +
  `stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"><path d="${ICON_PATHS.sigma}"/></svg>`;

/**
 * Opens the formula panel (its code and MathLive are chunks of their own, loaded on
 * the first opening). A failure is shown in a toast and written to the run log.
 */
export async function openFormula(context: FormulaContext): Promise<void> {
  try {
    const { openFormulaPanel } = await import("./panel");
    await openFormulaPanel(context);
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    logError("formula", "公式面板打开失败", error);
    context.toast(translate("formula.loadFailed", { reason }));
  }
}

/** The page's formula plugin: one tool-bar button that opens the panel. */
export const formulaPlugin: Plugin<unknown, FormulaContext> = {
  id: "formula",
  name: "Scientific Formula",
  toolbar: {
    id: "formula",
    labelKey: "action.formula",
    iconSvg: SIGMA_SVG,
    onClick: (context) => void openFormula(context),
  },
};
