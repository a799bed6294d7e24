export { EXTERNAL_LINK_RE, interceptLinks, type InterceptLinksOptions } from "./intercept";
export { copyLinkForManualOpen, type FallbackClipboard, type FallbackToast } from "./fallback";
