import {expect, test} from "vitest"
import {extractOutline} from "../../../web/src/markdown"

test.for([
  {name: "ATX levels", md: "# One\n\n### Three\n###### Six", items: [[1, "One", 0], [3, "Three", 2], [6, "Six", 3]]},
  {name: "setext headings", md: "Title\n=====\n\nSub\n---", items: [[1, "Title", 0], [2, "Sub", 3]]},
  {name: "setext heading over two lines", md: "Long\ntitle\n===", items: [[1, "Long title", 0]]},
  {name: "inline code, emphasis and links give plain text", md: "## `run()` *now* [see](https://x.org) \\*", items: [[2, "run() now see *", 0]]},
  {name: "image gives its description", md: "# ![a *logo*](x.png) Name", items: [[1, "a logo Name", 0]]},
  {name: "math gives nothing", md: "# $E=mc^2$\n# Law $x$", items: [[1, "", 0], [1, "Law", 1]]},
  {name: "headings in fences and indented code are not headings", md: "```\n# no\n```\n\n    # no\n\n# yes", items: [[1, "yes", 6]]},
  {name: "headings in quotes and lists count", md: "> # quoted\n\n- # listed", items: [[1, "quoted", 0], [1, "listed", 2]]},
  {name: "no headings", md: "just text\n#nospace", items: []},
])("$name", ({md, items}) => {
  expect(extractOutline(md).map(({level, text, line}) => [level, text, line])).toEqual(items)
})

test("the same text returns the previous result", () => {
  const first = extractOutline("# A\n\n## B")
  expect(extractOutline("# A\n\n## B")).toBe(first)
  const other = extractOutline("# A\n\n## C")
  expect(other).not.toBe(first)
  expect(other[1].text).toBe("C")
  // Only the last text is remembered.
  expect(extractOutline("# A\n\n## B")).not.toBe(first)
  expect(extractOutline("# A\n\n## B")).toEqual(first)
})
