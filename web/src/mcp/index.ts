export {
  ActionRegistry,
  validateArguments,
  validateValue,
  jsonTypeOf,
  type ActionContext,
  type ActionDescriptor,
  type InputSchema,
  type PropertySchema,
  type PropertyType,
  type Validation,
} from "./registry";
export {
  McpHandler,
  handleMcpText,
  formatToolResult,
  attachMcpHandler,
  MCP_ERROR_CODES,
  MCP_PROTOCOL_VERSIONS,
  MCP_SERVER_INFO,
  type JsonRpcResponse,
  type ToolDescriptor,
  type ToolResult,
} from "./handler";
export { builtinTools, toolOutline, wrapFormula, TOOL_ERRORS } from "./tools";
export { documentSummary, isKnownPath, resolveToolDocument, currentText, type DocumentSummary } from "./documents";
export type { DocxExport, EditsResult, McpApp, SelectionInfo } from "./app-api";
export { copyTextToClipboard } from "./clipboard";
export {
  MCP_PORT,
  endpointUrl,
  endpointPort,
  maskEndpoint,
  startMcpEndpoint,
  stopMcpEndpoint,
  mcpStatusButton,
  renderMcpStatus,
  type McpEndpointHost,
} from "./endpoint";
export { OPENCODE_SCHEMA_URL, mcpClientConfig, mcpConfigText, copyMcpConfigText, type McpConfigKind } from "./config";
export {
  showMcpDoctor,
  showMcpDoctorDialog,
  mcpDiagnosticsText,
  copyDiagnostics,
  type McpDoctorFacts,
  type McpDoctorHost,
  type McpDoctorOptions,
} from "./doctor";
