import { describe, expect, it } from "vitest";
import "./bridge";
import { listenFileDrop, type FileDropEvent } from "./fileDrop";

describe("listenFileDrop", () => {
  it("delivers the four drop events with their paths until stopped", () => {
    const seen: FileDropEvent[] = [];
    const stop = listenFileDrop((event) => seen.push(event));
    const bridge = window.__quorvaneBridge!;
    bridge.event("file-drop:enter", { paths: ["/v/a.mp4"], position: { x: 1, y: 2 } });
    bridge.event("file-drop:over", { position: { x: 3, y: 4 } });
    bridge.event("file-drop:leave", {});
    bridge.event("file-drop:drop", { paths: ["/v/a.mp4"], position: { x: 5, y: 6 } });
    stop();
    bridge.event("file-drop:drop", { paths: ["/v/b.mp4"], position: { x: 0, y: 0 } });
    expect(seen).toEqual([
      { type: "enter", paths: ["/v/a.mp4"], position: { x: 1, y: 2 } },
      { type: "over", position: { x: 3, y: 4 } },
      { type: "leave" },
      { type: "drop", paths: ["/v/a.mp4"], position: { x: 5, y: 6 } },
    ]);
  });
});
