// The texts of the insert dialog and of the authoring rules handed to AI clients.

/** The insert dialog's initial text: a sidebar, a toolbar over a file list, and a preview. */
export const WIRE_TEMPLATE = [
  "{",
  '  "version": 1,',
  '  "w": 720,',
  '  "h": 260,',
  '  "pad": 12,',
  '  "gap": 10,',
  '  "root": {',
  '    "dir": "row",',
  '    "children": [',
  '      { "size": 180, "title": "侧栏", "lines": ["类型", "集合", "标签"] },',
  '      { "size": "grow", "dir": "col", "children": [',
  '        { "size": 48, "kind": "bar", "title": "工具条", "lines": ["搜索…"] },',
  '        { "size": "grow", "title": "文件列表", "lines": ["a.md", "b.xlsx", "c.jpg"] }',
  "      ] },",
  '      { "size": 220, "title": "预览", "lines": ["缩略图", "元数据"] }',
  "    ]",
  "  }",
  "}",
].join("\n");

/**
 * The authoring rules for AI clients, the same in every interface language: what
 * `get_wireframe_prompt` answers and "Copy Instructions for AI" puts on the clipboard.
 */
export const WIRE_PROMPT = [
  "## 图表约定（wireframe DSL）",
  "",
  "需要表达界面布局、流程、架构、结构时，输出 ```wire 围栏块，**不要用 ┌─┬─┐ 画图**。",
  "表格数据请直接用 Markdown 表，不要用 wire DSL。",
  "",
  "格式（JSON；**只写结构，不写坐标**，坐标由渲染器计算）：",
  '{ "version": 1, "w": 1120, "h": 720, "pad": 12, "gap": 10,',
  '  "root": { "dir": "row", "children": [',
  '    { "size": 220, "dir": "col", "children": [',
  '      { "title": "侧栏", "lines": ["类型", "集合"] } ]},',
  '    { "size": "grow", "dir": "col", "children": [',
  '      { "size": 48, "kind": "bar", "title": "工具条", "lines": ["搜索…"] },',
  '      { "size": "grow", "title": "列表", "lines": ["a.md"] } ]},',
  '    { "size": 320, "title": "预览", "lines": ["缩略图"] } ] } }',
  "",
  '字段：w/h 画布；root 根节点；dir "row"|"col"；size 数字=固定像素、"grow"=均分剩余；',
  'gap/pad 间距；title 标题；lines 文字行；kind "panel"|"bar"|"button"|"input"|"chip"|"note"|"none"。',
  "限制：节点数建议 ≤ 40；文字每行 ≤ 40 字。",
].join("\n");
