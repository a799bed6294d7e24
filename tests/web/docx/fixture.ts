import { unzipSync } from "fflate";
import { markdownToDocx } from "../../../web/src/docx";
import { all, parseXml, type XmlElement } from "./xml";

/** The parts of a Word package as text, read back by another ZIP reader. */
export function unpack(bytes: Uint8Array): Record<string, string> {
  const decoder = new TextDecoder("utf-8", { fatal: true });
  return Object.fromEntries(Object.entries(unzipSync(bytes)).map(([name, data]) => [name, decoder.decode(data)]));
}

export function exportMarkdown(text: string, breaks = true) {
  const { bytes, warnings } = markdownToDocx(text, { title: "t", breaks });
  const parts = unpack(bytes);
  return { parts, warnings, document: parseXml(parts["word/document.xml"]), rels: parseXml(parts["word/_rels/document.xml.rels"]) };
}

const attr = (el: XmlElement | undefined, name: string) => el?.attrs[name];
const child = (el: XmlElement | undefined, name: string) => el?.children.find((c) => c.name === name);

/** A run as plain data: its text (w:br as LF) and the properties it sets. */
export function runSummary(r: XmlElement) {
  const props = child(r, "w:rPr")?.children.map((c) => c.name.slice(2)) ?? [];
  const text = r.children.map((c) => (c.name === "w:t" ? c.text : c.name === "w:br" ? "\n" : "")).join("");
  return { text, props };
}

/** A paragraph as plain data: style, numbering, indent, alignment, text and links. */
export function paragraphSummary(p: XmlElement) {
  const pPr = child(p, "w:pPr");
  const numPr = child(pPr, "w:numPr");
  const links: string[] = [];
  for (const h of p.children.filter((c) => c.name === "w:hyperlink")) links.push(attr(h, "r:id") ?? "");
  return {
    style: attr(child(pPr, "w:pStyle"), "w:val") ?? null,
    num: numPr ? `${attr(child(numPr, "w:numId"), "w:val")}/${attr(child(numPr, "w:ilvl"), "w:val")}` : null,
    ind: attr(child(pPr, "w:ind"), "w:left") ?? null,
    jc: attr(child(pPr, "w:jc"), "w:val") ?? null,
    text: all(p, "w:r").map((r) => runSummary(r).text).join(""),
    links,
  };
}

/** The paragraphs directly in the body (not in tables). */
export function bodyParagraphs(document: XmlElement) {
  return child(document, "w:body")!.children.filter((c) => c.name === "w:p").map(paragraphSummary);
}
