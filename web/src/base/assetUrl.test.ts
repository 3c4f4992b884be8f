import { afterEach, describe, expect, it } from "vitest";
import { assetUrl } from "./assetUrl";

describe("assetUrl", () => {
  afterEach(() => {
    delete window.__quorvaneLocalFiles;
  });

  it("encodes each path component under the server's base URL", () => {
    window.__quorvaneLocalFiles = { baseUrl: "http://127.0.0.1:4711/tok" };
    const cases: [string, string | number | undefined, string][] = [
      ["/home/u/clip.mp4", undefined, "http://127.0.0.1:4711/tok/home/u/clip.mp4"],
      ["/m/My Drive/#1?.mp4", undefined, "http://127.0.0.1:4711/tok/m/My%20Drive/%231%3F.mp4"],
      [
        "/x/été.png",
        "2024-01-01T00:00:00Z",
        "http://127.0.0.1:4711/tok/x/%C3%A9t%C3%A9.png?v=2024-01-01T00%3A00%3A00Z",
      ],
      ["/a//b.jpg", 1700000000000, "http://127.0.0.1:4711/tok/a/b.jpg?v=1700000000000"],
      ["relative/b.jpg", undefined, ""],
    ];
    for (const [path, version, url] of cases) expect(assetUrl(path, version)).toBe(url);
  });

  it("gives nothing without a local file server", () => {
    expect(assetUrl("/home/u/clip.mp4")).toBe("");
  });
});
