import { eventually } from "../testWaits";
import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  listen: () => () => {},
}));

import { useAthleteStore, type AthleteItem } from "../libraryData/athleteStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import type { ClipItem, FolderRecord } from "../libraryData/libraryTypes";
import { runShareTask, shareSummaryLabel } from "./runShareTask";
import { useShareTaskStore } from "./shareTaskStore";
import { buildShareTree, countSelectionClips } from "./shareTree";

const folder = (id: string, parentId: string | null, sortOrder = 0): FolderRecord => ({
  id,
  name: id.toUpperCase(),
  parentId,
  createdAt: "",
  sortOrder,
});
const clip = (id: string, locationId: string, extra: Partial<ClipItem> = {}): ClipItem => ({
  id,
  name: `Clip ${id}`,
  createdAt: "",
  durationSec: 4,
  locationType: "myFolder",
  locationId,
  hasDrawings: false,
  hasTracking: false,
  freezeDurationSec: 0,
  athleteIds: [],
  filePath: `/clips/${id}.mp4`,
  ...extra,
});
const athlete = (id: string, photoPath?: string) =>
  ({ id, firstName: `F${id}`, lastName: `L${id}`, photoPath }) as AthleteItem;

const folders = [folder("a", null), folder("b", "a", 2), folder("c", "a", 1), folder("d", null)];
const clips = [
  clip("1", "a", { athleteIds: ["p1", "ghost"], mainPauseVoice: {} }),
  clip("2", "b", { athleteIds: ["p1", "p2"] }),
  clip("3", "c", { athleteIds: ["p1"], filePath: undefined }),
  clip("4", "d"),
  clip("5", "a", { locationType: "pinFolder" }),
];

const fetchMock = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>();
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const path = (url: string) => new URL(url).pathname;
const uploadUrls = (ids: string[]) =>
  Object.fromEntries(
    ids.map((id) => [
      id,
      { videoUploadUrl: `https://s/v${id}`, thumbnailUploadUrl: `https://s/t${id}` },
    ]),
  );

/** A backend answering create and publish; `create` may replace the create reply. */
function backend(
  create: () => Response = () =>
    json(200, {
      shareId: "sh-1",
      token: "tk",
      uploadUrls: uploadUrls(["1", "2"]),
      athletePhotoUploadUrls: { p1: "https://s/p1", p2: "https://s/p2" },
    }),
) {
  fetchMock.mockImplementation(async (url) => {
    if (path(url) === "/share") return create();
    if (path(url) === "/share/sh-1/publish")
      return json(200, { expiresAt: "2027-01-01", invitations: { sent: 2, failed: 0, total: 2 } });
    return json(404, {});
  });
}

const commandCalls = (cmd: string) =>
  invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);
const run = (extra: Partial<Parameters<typeof runShareTask>[0]> = {}) =>
  runShareTask({
    id: "op-1",
    title: "Pressing",
    folderIds: ["a"],
    mode: "link",
    backgrounded: true,
    ...extra,
  });

beforeEach(() => {
  invoke
    .mockReset()
    .mockImplementation(async (cmd: string) =>
      cmd === "get_backend_session_token" ? "tok" : null,
    );
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "error").mockImplementation(() => {});
  useLibraryStore.setState({ folders, clips });
  useAthleteStore.setState({ athletes: [athlete("p1", "/photos/p1.jpg"), athlete("p2")] });
  useShareTaskStore.setState({ task: null });
});

describe("share tree", () => {
  it("shares a folder once with its subfolders in order, leaving out clips without a file", () => {
    const tree = buildShareTree(["b", "a", "missing", "a"], folders, clips);
    expect(tree).toHaveLength(1);
    expect(tree[0].clips.map((c) => c.id)).toEqual(["1"]);
    expect(tree[0].clips[0]).toMatchObject({ hasVoice: true, filePath: "/clips/1.mp4" });
    expect(tree[0].folders.map((f) => [f.id, f.clips.map((c) => c.id)])).toEqual([
      ["c", []],
      ["b", ["2"]],
    ]);
  });

  it("survives a cycle in the parent links", () => {
    const looped = [folder("x", "y"), folder("y", "x")];
    expect(buildShareTree(["x"], looped, [])).toEqual([
      {
        id: "x",
        name: "X",
        clips: [],
        folders: [
          {
            id: "y",
            name: "Y",
            clips: [],
            folders: [{ id: "x", name: "X", clips: [], folders: [] }],
          },
        ],
      },
    ]);
  });

  it("counts clips without a file in the labels", () => {
    expect(countSelectionClips(folders, clips, ["a"])).toBe(3);
    expect(shareSummaryLabel(1, 1)).toBe("1 folder and 1 video");
    expect(shareSummaryLabel(2, 3)).toBe("2 folders and 3 videos");
  });
});

describe("share task", () => {
  it("creates, uploads one clip at a time with each athlete photo once, and publishes", async () => {
    backend();
    const stages: string[] = [];
    const stop = useShareTaskStore.subscribe(
      (s) => s.task && stages.push(`${s.task.stage}:${s.task.uploaded}/${s.task.total}`),
    );
    await run();
    stop();
    const task = useShareTaskStore.getState().task!;
    expect(task).toMatchObject({ status: "ready", summaryLabel: "1 folder and 3 videos" });
    expect(task.result).toEqual({
      shareId: "sh-1",
      mode: "link",
      link: `${__SHARE_WEB_BASE_URL__}/share/tk`,
      expiresAt: "2027-01-01",
      alreadyCompleted: false,
      invitations: null,
    });
    expect([...new Set(stages)]).toEqual([
      "creating:0/0",
      "uploading:1/2",
      "uploading:2/2",
      "publishing:2/2",
    ]);
    const body = JSON.parse(String(fetchMock.mock.calls[0][1]?.body));
    expect(Object.keys(body)).toEqual(["title", "folders", "mode", "operationKey", "athletes"]);
    expect(body.operationKey).toBe("op-1");
    expect(JSON.stringify(body)).not.toContain("filePath");
    expect(body.athletes).toEqual([
      { id: "p1", firstName: "Fp1", lastName: "Lp1", hasPhoto: true },
      { id: "p2", firstName: "Fp2", lastName: "Lp2", hasPhoto: false },
    ]);
    expect(commandCalls("upload_share_clip")).toEqual([
      {
        clipFilePath: "/clips/1.mp4",
        videoUploadUrl: "https://s/v1",
        thumbnailUploadUrl: "https://s/t1",
      },
      {
        clipFilePath: "/clips/2.mp4",
        videoUploadUrl: "https://s/v2",
        thumbnailUploadUrl: "https://s/t2",
      },
    ]);
    expect(commandCalls("upload_share_athlete_photo")).toEqual([
      { photoFilePath: "/photos/p1.jpg", photoUploadUrl: "https://s/p1" },
    ]);
  });

  it("sends the recipients of a direct share and reports the invitations", async () => {
    backend();
    await run({ mode: "direct", recipients: [{ recipientType: "self" }] });
    const task = useShareTaskStore.getState().task!;
    expect(task.summaryLabel).toBe("1 recipient");
    expect(task.result).toMatchObject({
      link: null,
      invitations: { sent: 2, failed: 0, total: 2 },
    });
    expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body)).recipients).toEqual([
      { recipientType: "self" },
    ]);
  });

  it.each([
    [
      "a refused create with its own code",
      () => json(409, { error: "share_limit_reached" }),
      "share_limit_reached",
    ],
    ["a refused create without a body", () => new Response("oops", { status: 500 }), "http_500"],
    [
      "missing upload addresses",
      () => json(200, { shareId: "sh-1", uploadUrls: uploadUrls(["1"]) }),
      "missing_upload_urls",
    ],
  ])("fails on %s", async (_, create, code) => {
    backend(create);
    await run();
    expect(useShareTaskStore.getState().task).toMatchObject({
      status: "failed",
      errorCode: code,
      signInRequired: false,
    });
    expect(fetchMock.mock.calls.map(([url]) => path(url))).not.toContain("/share/sh-1/publish");
  });

  it("fails with the native text of a failed upload and retries under the same key", async () => {
    backend();
    invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "upload_share_clip") throw "The storage refused the upload (403).";
      return cmd === "get_backend_session_token" ? "tok" : null;
    });
    await run();
    expect(useShareTaskStore.getState().task).toMatchObject({
      status: "failed",
      errorCode: "The storage refused the upload (403).",
    });
    expect(commandCalls("upload_share_clip")).toHaveLength(1);

    backend(() =>
      json(200, {
        shareId: "sh-1",
        mode: "link",
        alreadyCompleted: true,
        publishedAt: "2026-12-01",
      }),
    );
    await run();
    expect(JSON.parse(String(fetchMock.mock.calls.at(-1)?.[1]?.body)).operationKey).toBe("op-1");
    expect(useShareTaskStore.getState().task?.result).toEqual({
      shareId: "sh-1",
      mode: "link",
      link: null,
      expiresAt: "2026-12-01",
      alreadyCompleted: true,
      invitations: null,
    });
    expect(commandCalls("upload_share_clip")).toHaveLength(1);
  });

  it("asks for a sign-in when there is no session", async () => {
    invoke.mockImplementation(async () => null);
    await run();
    expect(useShareTaskStore.getState().task).toMatchObject({
      errorCode: "no_backend_session_token",
      signInRequired: true,
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("refuses a selection without clips before calling the backend", async () => {
    await run({ folderIds: ["c"] });
    expect(useShareTaskStore.getState().task).toMatchObject({
      errorCode: "no_clips_in_selection",
      noClips: true,
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("lets a replaced task run on without reaching the store", async () => {
    let release: () => void = () => {};
    backend(() => json(200, { shareId: "sh-1", uploadUrls: uploadUrls(["1", "2"]) }));
    invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "upload_share_clip") await new Promise<void>((r) => (release = r));
      return cmd === "get_backend_session_token" ? "tok" : null;
    });
    const first = run();
    await eventually(() => expect(commandCalls("upload_share_clip")).toHaveLength(1));
    useShareTaskStore
      .getState()
      .startTask({ ...useShareTaskStore.getState().task!, id: "op-2", title: "Other" });
    invoke.mockImplementation(async (cmd: string) =>
      cmd === "get_backend_session_token" ? "tok" : null,
    );
    release();
    await first;
    expect(useShareTaskStore.getState().task).toMatchObject({
      id: "op-2",
      status: "working",
      uploaded: 0,
    });
  });
});
