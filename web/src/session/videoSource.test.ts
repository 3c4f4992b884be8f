import { beforeEach, describe, expect, it, vi } from "vitest";

const shellService = vi.fn();
const handlers = new Map<string, (payload: unknown) => void>();
vi.mock("../base/bridge", () => ({
  shellService: (...args: unknown[]) => shellService(...args),
  listen: (name: string, handler: (payload: unknown) => void) => {
    handlers.set(name, handler);
    return () => handlers.delete(name);
  },
}));

import {
  fileBaseName,
  isSupportedVideoPath,
  pickVideoFile,
  subscribeWindowFileDrop,
} from "./videoSource";

beforeEach(() => {
  shellService.mockReset();
  handlers.clear();
});

describe("video source helpers", () => {
  it.each([
    ["/m/Match.MOV", true],
    ["/m/a.m4v", true],
    ["/m/a.mp4", true],
    ["/m/notes.txt", false],
    ["/m/noextension", false],
    ["/m.mp4/file", false],
  ])("%s is supported: %s", (path, supported) => {
    expect(isSupportedVideoPath(path)).toBe(supported);
  });

  it.each([
    ["/Users/coach/Videos/final.mp4", "final.mp4"],
    ["/Users/coach/Videos/", "/Users/coach/Videos/"],
    ["plain.mp4", "plain.mp4"],
  ])("the base name of %s is %s", (path, name) => {
    expect(fileBaseName(path)).toBe(name);
  });

  it.each([
    ["a chosen file", "/v/a.mp4", "/v/a.mp4"],
    ["a cancelled dialog", null, null],
    ["several paths", ["/v/a.mp4", "/v/b.mp4"], null],
  ])("the dialog answers %s", async (_name, answer, expected) => {
    shellService.mockResolvedValue(answer);
    expect(await pickVideoFile()).toBe(expected);
    expect(shellService).toHaveBeenCalledWith("dialog.open", {
      filters: [
        { name: "Video", extensions: ["mp4", "mov", "m4v"] },
        { name: "All files", extensions: ["*"] },
      ],
      multiple: false,
    });
  });

  it("reports drags, opens the first dropped video and rejects other files", () => {
    const onDrop = vi.fn();
    const onRejected = vi.fn();
    const onDragStateChange = vi.fn();
    const stop = subscribeWindowFileDrop({ onDrop, onRejected, onDragStateChange });
    const fire = (name: string, payload: object) => handlers.get(`file-drop:${name}`)!(payload);
    fire("enter", { paths: ["/v/Match.MOV"], position: { x: 1, y: 1 } });
    fire("over", { position: { x: 2, y: 2 } });
    fire("leave", {});
    expect(onDragStateChange.mock.calls).toEqual([[true], [true], [false]]);
    fire("drop", { paths: ["/v/Match.MOV", "/v/other.mp4"], position: { x: 0, y: 0 } });
    fire("drop", { paths: ["/v/notes.txt"], position: { x: 0, y: 0 } });
    fire("drop", { paths: [], position: { x: 0, y: 0 } });
    expect(onDrop.mock.calls).toEqual([["/v/Match.MOV"]]);
    expect(onRejected.mock.calls).toEqual([["/v/notes.txt"]]);
    stop();
    expect(handlers.size).toBe(0);
  });
});
