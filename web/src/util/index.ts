export { bytesToBase64, base64ToBytes } from "./base64";
export { isRecord, parseStoredJson, parseStoredList } from "./json";
export { onDemand, type OnDemand } from "./on-demand";
