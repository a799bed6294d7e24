import type { DocxBlock } from "./blocks";
import { writeBody } from "./body";
import { listIndent, Relationships, type Relationship, xmlText } from "./paragraph";
import { buildZip, type ZipEntry } from "./zip";
import { XmlChunks } from "./xml-out";

/** Options of `buildDocx`. */
export interface DocxOptions {
  /** Document title in the package properties. Defaults to "未命名文档". */
  title?: string;
  /** Creation and modification time. Defaults to now. */
  createdAt?: Date;
  /** Defaults to "Calibri". */
  latinFont?: string;
  /** Defaults to "宋体". */
  cjkFont?: string;
  /** A centred "page n of m" footer. Defaults to on. */
  pageNumbers?: boolean;
}

/** A numbering instance of its own: an ordered list that starts afresh at `start`. */
export interface NumberingOverride {
  numId: number;
  level: number;
  start: number;
}

export const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

const NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const NS_PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships";
const REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const WORD_ML = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

/** Size and spacing of the heading styles: size in half-points, spacing in twips. */
export const HEADING_STYLES: readonly { size: number; before: number; after: number }[] = [
  { size: 44, before: 360, after: 160 },
  { size: 36, before: 320, after: 140 },
  { size: 30, before: 280, after: 120 },
  { size: 26, before: 240, after: 100 },
  { size: 24, before: 200, after: 80 },
  { size: 22, before: 160, after: 60 },
];

export function contentTypesXml(pageNumbers: boolean): string {
  const override = (part: string, type: string) => `<Override PartName="${part}" ContentType="${type}"/>`;
  return (
    DECLARATION +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    override("/word/document.xml", `${WORD_ML}document.main+xml`) +
    override("/word/styles.xml", `${WORD_ML}styles+xml`) +
    override("/word/numbering.xml", `${WORD_ML}numbering+xml`) +
    (pageNumbers ? override("/word/footer1.xml", `${WORD_ML}footer+xml`) : "") +
    override("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml") +
    override("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml") +
    "</Types>"
  );
}

function relationship(id: string, type: string, target: string, external = false): string {
  return `<Relationship Id="${id}" Type="${type}" Target="${target}"${external ? ' TargetMode="External"' : ""}/>`;
}

export function rootRelsXml(): string {
  return (
    DECLARATION +
    `<Relationships xmlns="${NS_PKG_RELS}">` +
    relationship("rId1", `${REL_TYPE}officeDocument`, "word/document.xml") +
    relationship("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml") +
    relationship("rId3", `${REL_TYPE}extended-properties`, "docProps/app.xml") +
    "</Relationships>"
  );
}

const SECTION =
  '<w:pgSz w:w="11906" w:h="16838"/>' +
  '<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="567" w:footer="567" w:gutter="0"/>' +
  '<w:cols w:space="708"/><w:docGrid w:linePitch="312"/>';

/** The document part, as byte chunks; fills `relationships` with the body's hyperlinks. */
export function documentXml(blocks: readonly DocxBlock[], relationships: Relationships, pageNumbers: boolean): Uint8Array[] {
  const out = new XmlChunks();
  out.push(`${DECLARATION}<w:document xmlns:w="${NS_W}" xmlns:r="${NS_R}"><w:body>`);
  writeBody(out, blocks, relationships);
  const footer = pageNumbers ? '<w:footerReference w:type="default" r:id="rId3"/>' : "";
  out.push(`<w:sectPr>${footer}${SECTION}</w:sectPr></w:body></w:document>`);
  return out.finish();
}

export function stylesXml(latinFont = "Calibri", cjkFont = "宋体"): string {
  const latin = xmlText(latinFont);
  const cjk = xmlText(cjkFont);
  const headings = HEADING_STYLES.map(
    ({ size, before, after }, i) =>
      `<w:style w:type="paragraph" w:styleId="Heading${i + 1}"><w:name w:val="heading ${i + 1}"/>` +
      '<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>' +
      `<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="${before}" w:after="${after}"/><w:outlineLvl w:val="${i}"/></w:pPr>` +
      `<w:rPr><w:rFonts w:ascii="${latin}" w:hAnsi="${latin}" w:eastAsia="黑体"/><w:b/><w:bCs/>` +
      `<w:sz w:val="${size}"/><w:szCs w:val="${size}"/></w:rPr></w:style>`,
  ).join("");
  return (
    DECLARATION +
    `<w:styles xmlns:w="${NS_W}">` +
    "<w:docDefaults><w:rPrDefault><w:rPr>" +
    `<w:rFonts w:ascii="${latin}" w:hAnsi="${latin}" w:eastAsia="${cjk}" w:cs="${latin}"/>` +
    '<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US" w:eastAsia="zh-CN"/>' +
    "</w:rPr></w:rPrDefault>" +
    '<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="336" w:lineRule="auto"/></w:pPr></w:pPrDefault>' +
    "</w:docDefaults>" +
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>' +
    headings +
    '<w:style w:type="paragraph" w:styleId="Code"><w:name w:val="Code Block"/><w:basedOn w:val="Normal"/>' +
    '<w:pPr><w:shd w:val="clear" w:color="auto" w:fill="F6F8FA"/>' +
    '<w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/><w:ind w:left="240" w:right="240"/></w:pPr>' +
    '<w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:eastAsia="等线"/><w:sz w:val="19"/><w:szCs w:val="19"/></w:rPr>' +
    "</w:style>" +
    '<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Normal"/>' +
    '<w:pPr><w:pBdr><w:left w:val="single" w:sz="18" w:space="8" w:color="D0D7DE"/></w:pBdr>' +
    '<w:spacing w:before="60" w:after="120"/><w:ind w:left="360"/></w:pPr>' +
    '<w:rPr><w:i/><w:color w:val="57606A"/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="TableText"><w:name w:val="Table Text"/><w:basedOn w:val="Normal"/>' +
    '<w:pPr><w:spacing w:before="0" w:after="0" w:line="264" w:lineRule="auto"/></w:pPr>' +
    '<w:rPr><w:sz w:val="21"/><w:szCs w:val="21"/></w:rPr></w:style>' +
    "</w:styles>"
  );
}

const BULLET_TEXTS = ["•", "◦", "▪"];
const ORDERED_FORMATS = ["decimal", "lowerLetter", "lowerRoman"];

function abstractNumXml(id: number, format: (level: number) => string, text: (level: number) => string): string {
  let xml = `<w:abstractNum w:abstractNumId="${id}"><w:multiLevelType w:val="hybridMultilevel"/>`;
  for (let level = 0; level < 3; level++) {
    xml +=
      `<w:lvl w:ilvl="${level}"><w:start w:val="1"/><w:numFmt w:val="${format(level)}"/>` +
      `<w:lvlText w:val="${text(level)}"/><w:lvlJc w:val="left"/>` +
      `<w:pPr><w:ind w:left="${listIndent(level)}" w:hanging="210"/></w:pPr></w:lvl>`;
  }
  return xml + "</w:abstractNum>";
}

/** Bullets (numId 1) and numbers (numId 2), then the ordered lists that start afresh. */
export function numberingXml(overrides: readonly NumberingOverride[] = []): string {
  const own = overrides
    .map(
      ({ numId, level, start }) =>
        `<w:num w:numId="${numId}"><w:abstractNumId w:val="1"/>` +
        `<w:lvlOverride w:ilvl="${level}"><w:startOverride w:val="${start}"/></w:lvlOverride></w:num>`,
    )
    .join("");
  return (
    DECLARATION +
    `<w:numbering xmlns:w="${NS_W}">` +
    abstractNumXml(0, () => "bullet", (level) => BULLET_TEXTS[level]) +
    abstractNumXml(1, (level) => ORDERED_FORMATS[level], (level) => `%${level + 1}.`) +
    '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>' +
    '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>' +
    own +
    "</w:numbering>"
  );
}

export function documentRelsXml(links: readonly Relationship[], pageNumbers: boolean): string {
  return (
    DECLARATION +
    `<Relationships xmlns="${NS_PKG_RELS}">` +
    relationship("rId1", `${REL_TYPE}styles`, "styles.xml") +
    relationship("rId2", `${REL_TYPE}numbering`, "numbering.xml") +
    (pageNumbers ? relationship("rId3", `${REL_TYPE}footer`, "footer1.xml") : "") +
    links.map((link) => relationship(link.id, `${REL_TYPE}hyperlink`, xmlText(link.target), true)).join("") +
    "</Relationships>"
  );
}

/** A time in UTC as ISO 8601 without milliseconds. */
export function w3cdtf(date: Date): string {
  return date.toISOString().replace(/\.\d{3}Z$/, "Z");
}

export function coreXml(title: string | undefined, date: Date): string {
  const when = w3cdtf(date);
  return (
    DECLARATION +
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ' +
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" ' +
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    `<dc:title>${xmlText(title || "未命名文档")}</dc:title>` +
    "<dc:creator>Quillbook</dc:creator><cp:lastModifiedBy>Quillbook</cp:lastModifiedBy>" +
    `<dcterms:created xsi:type="dcterms:W3CDTF">${when}</dcterms:created>` +
    `<dcterms:modified xsi:type="dcterms:W3CDTF">${when}</dcterms:modified>` +
    "</cp:coreProperties>"
  );
}

export function appXml(): string {
  return (
    DECLARATION +
    '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" ' +
    'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">' +
    "<Application>Quillbook</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>" +
    "<AppVersion>1.0</AppVersion></Properties>"
  );
}

const FOOTER_RUN_PROPERTIES = '<w:rPr><w:color w:val="808080"/><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr>';

function footerText(text: string): string {
  return `<w:r>${FOOTER_RUN_PROPERTIES}<w:t xml:space="preserve">${text}</w:t></w:r>`;
}

function footerField(instruction: string): string {
  return `<w:fldSimple w:instr="${instruction}">${footerText("1")}</w:fldSimple>`;
}

/** The centred footer "第 n 页 / 共 m 页". */
export function footerXml(): string {
  return (
    DECLARATION +
    `<w:ftr xmlns:w="${NS_W}" xmlns:r="${NS_R}"><w:p><w:pPr><w:jc w:val="center"/></w:pPr>` +
    footerText("第 ") +
    footerField(" PAGE ") +
    footerText(" 页 / 共 ") +
    footerField(" NUMPAGES ") +
    footerText(" 页") +
    "</w:p></w:ftr>"
  );
}

/** The ordered lists of `blocks` that number with an instance of their own, in order. */
export function numberingOverrides(blocks: readonly DocxBlock[]): NumberingOverride[] {
  const seen = new Set<number>();
  const out: NumberingOverride[] = [];
  for (const block of blocks) {
    const list = block.kind === "paragraph" ? block.list : null;
    if (!list || list.start === undefined || list.numId === undefined || seen.has(list.numId)) continue;
    seen.add(list.numId);
    out.push({ numId: list.numId, level: list.level, start: list.start });
  }
  return out;
}

/** The Word package of `blocks`: nine parts (eight without page numbers) in one stored ZIP. */
export function buildDocx(blocks: readonly DocxBlock[], options: DocxOptions = {}): Uint8Array {
  const date = options.createdAt ?? new Date();
  const pageNumbers = options.pageNumbers !== false;
  const relationships = new Relationships();
  const encoder = new TextEncoder();
  const part = (name: string, xml: string): ZipEntry => ({ name, bytes: encoder.encode(xml) });
  const entries: ZipEntry[] = [
    part("[Content_Types].xml", contentTypesXml(pageNumbers)),
    part("_rels/.rels", rootRelsXml()),
    // Before its relationships, so that every hyperlink is known.
    { name: "word/document.xml", bytes: documentXml(blocks, relationships, pageNumbers) },
    part("word/styles.xml", stylesXml(options.latinFont || undefined, options.cjkFont || undefined)),
    part("word/numbering.xml", numberingXml(numberingOverrides(blocks))),
    part("word/_rels/document.xml.rels", documentRelsXml(relationships.list, pageNumbers)),
    part("docProps/core.xml", coreXml(options.title, date)),
    part("docProps/app.xml", appXml()),
  ];
  if (pageNumbers) entries.push(part("word/footer1.xml", footerXml()));
  return buildZip(entries, date);
}
