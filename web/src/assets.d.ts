// Files the build hands to the page: pictures as their address, Markdown as its text.
declare module "*.svg" {
  const url: string;
  export default url;
}

declare module "*.md" {
  const text: string;
  export default text;
}
