import {tagHighlighter, tags as t} from "@lezer/highlight"

/**
 * Gives code in the preview class names instead of colours, so that the
 * theme's style sheet colours them.
 */
export const previewHighlightStyle = tagHighlighter([
  {tag: t.heading, class: "tok-heading"},
  {tag: [t.keyword, t.moduleKeyword, t.controlKeyword], class: "tok-keyword"},
  {tag: [t.string, t.special(t.string), t.regexp], class: "tok-string"},
  {tag: [t.number, t.bool, t.null, t.atom], class: "tok-number"},
  {tag: [t.comment, t.lineComment, t.blockComment, t.docComment], class: "tok-comment"},
  {tag: [t.function(t.variableName), t.labelName, t.definition(t.variableName)], class: "tok-func"},
  {tag: [t.typeName, t.className, t.namespace, t.definition(t.typeName)], class: "tok-type"},
  {tag: [t.propertyName, t.attributeName, t.definition(t.propertyName)], class: "tok-prop"},
  {tag: [t.tagName, t.angleBracket], class: "tok-tag"},
  {tag: [t.operator, t.punctuation, t.separator, t.bracket], class: "tok-punct"},
  {tag: [t.link, t.url], class: "tok-link"},
  {tag: [t.meta, t.processingInstruction, t.monospace], class: "tok-meta"},
  {tag: t.inserted, class: "tok-added"},
  {tag: t.deleted, class: "tok-deleted"},
  {tag: t.invalid, class: "tok-invalid"},
])
