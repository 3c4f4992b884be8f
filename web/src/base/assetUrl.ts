// Local files reach the page from the program's loopback server (the web view plays no
// media from a custom scheme). The native side injects the server's base URL, which
// carries this run's token, before any script of the page runs.

declare global {
  interface Window {
    __quorvaneLocalFiles?: { baseUrl: string };
  }
}

/**
 * The URL under which the page reads the local file at absolute `path`. `version` (a
 * record's `updatedAt`, or a time in milliseconds) becomes "?v=" so a file rewritten in
 * place is fetched anew; the server ignores it. Empty when no server is available or the
 * path is not absolute.
 */
export function assetUrl(path: string, version?: string | number): string {
  const base = window.__quorvaneLocalFiles?.baseUrl;
  if (!base || !path.startsWith("/")) return "";
  const encoded = path
    .split("/")
    .filter((part) => part.length > 0)
    .map(encodeURIComponent)
    .join("/");
  const query = version === undefined ? "" : `?v=${encodeURIComponent(String(version))}`;
  return `${base}/${encoded}${query}`;
}

/** Where the page sends frame `frame` of overlay upload `uploadId`; empty without a server. */
export function overlayUploadUrl(uploadId: string, frame: string): string {
  const base = window.__quorvaneLocalFiles?.baseUrl;
  if (!base) return "";
  return `${base}/overlay-upload/${encodeURIComponent(uploadId)}/${encodeURIComponent(frame)}`;
}
