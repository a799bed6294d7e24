export {
  ENCODINGS,
  decodeAs,
  decodeFile,
  detectEncoding,
  encodeText,
  encodeUtf16,
  encodingLabel,
  isEncodingId,
  type DecodedText,
  type EncodedText,
  type EncodingId,
} from "./encoding";
export { EOLS, applyEol, detectEol, eolLabel, normalizeEol, type Eol } from "./encoding-eol";
export {
  decodeGb18030,
  decodeGb18030Bytes,
  encodeGb18030,
  encodeGb18030Text,
  gb18030FourBytes,
  type Gb18030Decoded,
} from "./gb18030";
export { loadGb18030Table, type Gb18030Table } from "./gb18030-table";
