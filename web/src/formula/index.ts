export { formulaPlugin, openFormula } from "./plugin";
export { FORMULA_SYMBOLS, type FormulaSymbol } from "./symbols";
export { withoutPlaceholders } from "./latex";
export type { FormulaContext } from "./panel";
