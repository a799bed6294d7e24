// A small XML reader for the Word parts, and the schema order of the elements they use.

export interface XmlElement {
  name: string;
  attrs: Record<string, string>;
  children: XmlElement[];
  /** Character data directly inside, entities decoded. */
  text: string;
}

const TOKEN = /<\?[^>]*\?>|<\/([^\s>]+)\s*>|<([^\s/>]+)((?:\s+[^\s=]+="[^"]*")*)\s*(\/?)>|([^<]+)/gy;
const ATTR = /([^\s=]+)="([^"]*)"/g;
const ENTITY = /&(amp|lt|gt|quot|apos);/g;
const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

function decode(text: string): string {
  if (/&(?!(amp|lt|gt|quot|apos);)/.test(text)) throw new Error(`bad entity in ${JSON.stringify(text.slice(0, 40))}`);
  return text.replace(ENTITY, (_, name: string) => ENTITIES[name]);
}

/** Parses one XML document; throws when it is not well formed (as far as these parts go). */
export function parseXml(xml: string): XmlElement {
  const root: XmlElement = { name: "#document", attrs: {}, children: [], text: "" };
  const stack = [root];
  TOKEN.lastIndex = 0;
  let at = 0;
  while (at < xml.length) {
    TOKEN.lastIndex = at;
    const m = TOKEN.exec(xml);
    if (!m) throw new Error(`cannot read XML at ${at}: ${JSON.stringify(xml.slice(at, at + 40))}`);
    at = TOKEN.lastIndex;
    const top = stack[stack.length - 1];
    if (m[1]) {
      if (top.name !== m[1]) throw new Error(`</${m[1]}> closes <${top.name}>`);
      stack.pop();
    } else if (m[2]) {
      const attrs: Record<string, string> = {};
      for (const a of m[3].matchAll(ATTR)) attrs[a[1]] = decode(a[2]);
      const el: XmlElement = { name: m[2], attrs, children: [], text: "" };
      top.children.push(el);
      if (!m[4]) stack.push(el);
    } else if (m[5] !== undefined) {
      if (stack.length === 1 && m[5].trim() !== "") throw new Error("text outside the root element");
      top.text += decode(m[5]);
    }
  }
  if (stack.length !== 1) throw new Error(`<${stack[stack.length - 1].name}> is not closed`);
  if (root.children.length !== 1) throw new Error("not one root element");
  return root.children[0];
}

/** Every element of the tree, depth first. */
export function* walk(el: XmlElement): Generator<XmlElement> {
  yield el;
  for (const child of el.children) yield* walk(child);
}

export function all(el: XmlElement, name: string): XmlElement[] {
  return [...walk(el)].filter((e) => e.name === name);
}

/**
 * Child order that the OOXML schema prescribes for the elements these parts write. A group
 * of names in one string ("w:p|w:tbl") may come in any order among themselves.
 */
export const SCHEMA_ORDER: Record<string, string[]> = {
  "w:document": ["w:body"],
  "w:body": ["w:p|w:tbl", "w:sectPr"],
  "w:p": ["w:pPr", "w:r|w:hyperlink|w:fldSimple"],
  "w:hyperlink": ["w:r"],
  "w:fldSimple": ["w:r"],
  "w:r": ["w:rPr", "w:t|w:br|w:tab"],
  "w:rPr": ["w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
    "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden", "w:color",
    "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect", "w:bdr", "w:shd",
    "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout", "w:specVanish", "w:oMath"],
  "w:pPr": ["w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
    "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
    "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd", "w:snapToGrid",
    "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc", "w:textDirection",
    "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr", "w:sectPr", "w:pPrChange"],
  "w:numPr": ["w:ilvl", "w:numId"],
  "w:pBdr": ["w:top", "w:left", "w:bottom", "w:right", "w:between", "w:bar"],
  "w:tbl": ["w:tblPr", "w:tblGrid", "w:tr"],
  "w:tblPr": ["w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual", "w:tblStyleRowBandSize", "w:tblStyleColBandSize",
    "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd", "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar", "w:tblLook"],
  "w:tblBorders": ["w:top", "w:left|w:start", "w:bottom", "w:right|w:end", "w:insideH", "w:insideV"],
  "w:tblCellMar": ["w:top", "w:left|w:start", "w:bottom", "w:right|w:end"],
  "w:tblGrid": ["w:gridCol"],
  "w:tr": ["w:tblPrEx", "w:trPr", "w:tc"],
  "w:trPr": ["w:tblHeader"],
  "w:tc": ["w:tcPr", "w:p|w:tbl"],
  "w:tcPr": ["w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders", "w:shd", "w:noWrap", "w:tcMar",
    "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"],
  "w:sectPr": ["w:headerReference|w:footerReference", "w:footnotePr", "w:endnotePr", "w:type", "w:pgSz", "w:pgMar",
    "w:paperSrc", "w:pgBorders", "w:lnNumType", "w:pgNumType", "w:cols", "w:formProt", "w:vAlign", "w:noEndnote",
    "w:titlePg", "w:textDirection", "w:bidi", "w:rtlGutter", "w:docGrid", "w:printerSettings"],
  "w:styles": ["w:docDefaults", "w:latentStyles", "w:style"],
  "w:docDefaults": ["w:rPrDefault", "w:pPrDefault"],
  "w:rPrDefault": ["w:rPr"],
  "w:pPrDefault": ["w:pPr"],
  "w:style": ["w:name", "w:aliases", "w:basedOn", "w:next", "w:link", "w:autoRedefine", "w:uiPriority", "w:semiHidden",
    "w:unhideWhenUsed", "w:qFormat", "w:locked", "w:personal", "w:personalCompose", "w:personalReply", "w:rsid", "w:pPr",
    "w:rPr", "w:tblPr", "w:trPr", "w:tcPr", "w:tblStylePr"],
  "w:numbering": ["w:numPicBullet", "w:abstractNum", "w:num", "w:numIdMacAtCleanup"],
  "w:abstractNum": ["w:nsid", "w:multiLevelType", "w:tmpl", "w:name", "w:styleLink", "w:numStyleLink", "w:lvl"],
  "w:lvl": ["w:start", "w:numFmt", "w:lvlRestart", "w:pStyle", "w:isLgl", "w:suff", "w:lvlText", "w:lvlPicBulletId",
    "w:legacy", "w:lvlJc", "w:pPr", "w:rPr"],
  "w:num": ["w:abstractNumId", "w:lvlOverride"],
  "w:lvlOverride": ["w:startOverride", "w:lvl"],
  "w:ftr": ["w:p|w:tbl"],
  Types: ["Default|Override"],
  Relationships: ["Relationship"],
};

/** Elements whose children may come in any order (xsd:all) or that have none. */
const UNORDERED = new Set(["cp:coreProperties", "Properties"]);

/** The places where an element's children break the schema order, or name an element the table does not know. */
export function orderProblems(root: XmlElement): string[] {
  const problems: string[] = [];
  for (const el of walk(root)) {
    if (el.children.length === 0 || UNORDERED.has(el.name)) continue;
    const order = SCHEMA_ORDER[el.name];
    if (!order) {
      problems.push(`no order known for <${el.name}>`);
      continue;
    }
    let rank = 0;
    for (const child of el.children) {
      const r = order.findIndex((group) => group.split("|").includes(child.name));
      if (r < 0) problems.push(`<${child.name}> is not a child of <${el.name}>`);
      else if (r < rank) problems.push(`<${child.name}> comes after <${order[rank]}> in <${el.name}>`);
      else rank = r;
    }
  }
  return problems;
}
