/** One button of the formula panel's palette: what it shows and the LaTeX it inserts. */
export interface FormulaSymbol {
  label: string;
  latex: string;
}

/**
 * The formula panel's 55 symbols and templates, in palette order: Greek letters;
 * operators, relations and arrows; large operators; templates. The templates' labels
 * are Chinese in every interface language.
 */
export const FORMULA_SYMBOLS: readonly FormulaSymbol[] = [
  { label: "α", latex: "\\alpha" },
  { label: "β", latex: "\\beta" },
  { label: "γ", latex: "\\gamma" },
  { label: "δ", latex: "\\delta" },
  { label: "ε", latex: "\\epsilon" },
  { label: "θ", latex: "\\theta" },
  { label: "λ", latex: "\\lambda" },
  { label: "μ", latex: "\\mu" },
  { label: "π", latex: "\\pi" },
  { label: "ρ", latex: "\\rho" },
  { label: "σ", latex: "\\sigma" },
  { label: "φ", latex: "\\varphi" },
  { label: "ω", latex: "\\omega" },
  { label: "Γ", latex: "\\Gamma" },
  { label: "Δ", latex: "\\Delta" },
  { label: "Θ", latex: "\\Theta" },
  { label: "Λ", latex: "\\Lambda" },
  { label: "Σ", latex: "\\Sigma" },
  { label: "Φ", latex: "\\Phi" },
  { label: "Ω", latex: "\\Omega" },

  { label: "±", latex: "\\pm" },
  { label: "×", latex: "\\times" },
  { label: "÷", latex: "\\div" },
  { label: "·", latex: "\\cdot" },
  { label: "∂", latex: "\\partial" },
  { label: "∇", latex: "\\nabla" },
  { label: "√", latex: "\\sqrt{x}" },
  { label: "ⁿ√", latex: "\\sqrt[n]{x}" },
  { label: "≤", latex: "\\le" },
  { label: "≥", latex: "\\ge" },
  { label: "≠", latex: "\\neq" },
  { label: "≈", latex: "\\approx" },
  { label: "≡", latex: "\\equiv" },
  { label: "∝", latex: "\\propto" },
  { label: "∞", latex: "\\infty" },
  { label: "→", latex: "\\to" },
  { label: "↔", latex: "\\leftrightarrow" },
  { label: "⇒", latex: "\\Rightarrow" },
  { label: "⇔", latex: "\\Leftrightarrow" },
  { label: "∈", latex: "\\in" },

  { label: "∑", latex: "\\sum_{i=1}^{n}" },
  { label: "∏", latex: "\\prod_{i=1}^{n}" },
  { label: "∫", latex: "\\int" },
  { label: "∬", latex: "\\iint" },
  { label: "∮", latex: "\\oint" },

  { label: "分式", latex: "\\frac{a}{b}" },
  { label: "上下标", latex: "x^{2}_{i}" },
  { label: "极限", latex: "\\lim_{x \\to 0}" },
  { label: "定积分", latex: "\\int_{a}^{b} f(x)\\,dx" },
  { label: "矩阵", latex: "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}" },
  { label: "向量", latex: "\\vec{F} = m\\vec{a}" },
  { label: "麦克斯韦", latex: "\\nabla \\cdot \\vec{E} = \\frac{\\rho}{\\varepsilon_0}" },
  { label: "质能方程", latex: "E = mc^{2}" },
  { label: "测不准", latex: "\\Delta x \\,\\Delta p \\ge \\frac{\\hbar}{2}" },
  { label: "水分子", latex: "\\mathrm{H_2O}" },
];
