import { eventually } from "../../testWaits";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../base/bridge", () => ({ invoke: vi.fn(async () => null), listen: () => () => {} }));
const api = vi.hoisted(() => ({
  listShares: vi.fn(),
  fetchShareAnalytics: vi.fn(),
  renameShare: vi.fn(),
  deleteShare: vi.fn(),
  fetchShareLink: vi.fn(),
  fetchRecipientLink: vi.fn(),
  revokeShareRecipient: vi.fn(),
  resendShareInvitations: vi.fn(),
}));
vi.mock("../shareApi", () => ({
  shareApi: api,
  shareLinkUrl: (t: string) => `https://web/share/${t}`,
}));

import type { ClipActivity, ShareAnalytics, ShareListItem } from "./shareAnalytics";
import { TeamDashboardModal } from "./TeamDashboardModal";
import { useTeamDashboardStore } from "./teamDashboardStore";

const hoursFromNow = (h: number) => new Date(Date.now() + h * 3_600_000).toISOString();
const listItem = (
  id: string,
  title: string,
  extra: Partial<ShareListItem> = {},
): ShareListItem => ({
  id,
  title,
  createdAt: hoursFromNow(-2),
  clipCount: 2,
  viewerCount: 1,
  publishedAt: hoursFromNow(-2),
  revokedAt: null,
  expiresAt: hoursFromNow(36),
  ...extra,
});
const activity = (extra: Partial<ClipActivity> = {}): ClipActivity => ({
  durationSec: 10,
  uniqueCoveredSec: 10,
  totalWatchTimeSec: 30,
  playCount: 2,
  downloaded: false,
  ...extra,
});
const summary = {
  viewerCount: 1,
  clipsWatchedCount: 2,
  totalWatchTimeSec: 3660,
  averageCompletionPct: 75,
  repeatViewCount: 1,
};
const analytics = (
  mode: "link" | "direct",
  extra: Partial<ShareAnalytics> = {},
): ShareAnalytics => ({
  share: {
    title: "Pressing",
    mode,
    publishedAt: hoursFromNow(-2),
    revokedAt: null,
    expiresAt: hoursFromNow(36),
  },
  mode,
  manifest: {
    folders: [
      {
        clips: [
          { id: "c1", name: "Corner", durationSec: 10, athleteIds: [] },
          { id: "c2", name: "Counter", durationSec: 10, athleteIds: [] },
        ],
        folders: [],
      },
    ],
  },
  summary,
  previousSummary: { ...summary, viewerCount: 0, repeatViewCount: 1 },
  athletes: [],
  ...extra,
});

beforeEach(() => {
  Object.values(api).forEach((fn) => fn.mockReset());
  useTeamDashboardStore.setState({ isOpen: false, preselectedShareId: null });
});

const open = (shareId?: string) => {
  useTeamDashboardStore.getState().open(shareId);
  render(<TeamDashboardModal />);
};

describe("team dashboard", () => {
  it("selects the first share and shows its figures, clips and viewers", async () => {
    api.listShares.mockResolvedValue([listItem("s1", "Pressing"), listItem("s2", "Corners")]);
    api.fetchShareAnalytics.mockResolvedValue(
      analytics("link", {
        viewers: [
          {
            accountId: "v1",
            displayName: null,
            email: "eva@club.test",
            avatarUrl: null,
            lastActivityAt: hoursFromNow(-1),
            clips: {
              c2: activity(),
              c1: activity({ totalWatchTimeSec: 5, playCount: 1, uniqueCoveredSec: 5 }),
            },
          },
        ],
      }),
    );
    open();
    expect(await screen.findByText("1h 1m")).toBeInTheDocument();
    expect(api.fetchShareAnalytics).toHaveBeenCalledWith("s1", "all");
    expect(screen.getAllByText("Active · 1 day left").length).toBeGreaterThan(0);
    expect(screen.getByText("↑ 1")).toBeInTheDocument();
    expect(screen.getAllByText("No change")).toHaveLength(4);
    const rows = within(screen.getByRole("table")).getAllByRole("row").slice(1);
    expect(rows.map((r) => r.textContent?.split(" ")[0])).toEqual(["Counter", "Corner"]);
    expect(screen.getByText("eva@club.test")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("radio", { name: "This Week" }));
    expect(api.fetchShareAnalytics).toHaveBeenLastCalledWith("s1", "7d");
  });

  it("shows a viewer's clips in a dialog of its own that Escape closes alone", async () => {
    const user = userEvent.setup();
    api.listShares.mockResolvedValue([listItem("s1", "Pressing")]);
    api.fetchShareAnalytics.mockResolvedValue(
      analytics("link", {
        viewers: [
          {
            accountId: "v1",
            displayName: "Eva Berg",
            email: null,
            avatarUrl: null,
            lastActivityAt: null,
            clips: {
              c1: activity({ uniqueCoveredSec: 12, playCount: 3, downloaded: true }),
              gone: activity({ durationSec: 0, playCount: 1 }),
            },
          },
        ],
      }),
    );
    open();
    await user.click(await screen.findByRole("button", { name: /Eva Berg/ }));
    const dialog = screen.getByRole("dialog", { name: "Eva Berg activity" });
    expect(
      within(dialog).getByText("100% watched · 3 plays · 2 repeats · Downloaded"),
    ).toBeInTheDocument();
    expect(within(dialog).getByText("Deleted clip")).toBeInTheDocument();
    expect(within(dialog).getByText("0% watched · 1 play")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Eva Berg activity" })).not.toBeInTheDocument();
    expect(useTeamDashboardStore.getState().isOpen).toBe(true);
  });

  it("offers a retry when the list cannot be loaded", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    api.listShares.mockRejectedValueOnce(new Error("list_shares_failed")).mockResolvedValue([]);
    open();
    expect(await screen.findByText(/Could not load your shares\./)).toBeInTheDocument();
    expect(error).toHaveBeenCalledWith("[Analytics] failed to load shares:", expect.any(Error));
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("You haven't shared any folders yet.")).toBeInTheDocument();
    error.mockRestore();
  });

  it("renames a share in place and deletes one after asking", async () => {
    const user = userEvent.setup();
    api.listShares
      .mockResolvedValueOnce([listItem("s1", "Pressing"), listItem("s2", "Corners")])
      .mockResolvedValue([listItem("s2", "Corners")]);
    api.fetchShareAnalytics.mockResolvedValue(analytics("link"));
    api.renameShare.mockResolvedValue(undefined);
    api.deleteShare.mockResolvedValue(undefined);
    open("s1");
    await user.dblClick(await screen.findByText("Pressing", { selector: "span" }));
    const field = screen.getByRole("textbox", { name: "Share name" });
    await user.clear(field);
    await user.type(field, " High press {Enter}");
    expect(api.renameShare).toHaveBeenCalledWith("s1", "High press");
    expect(await screen.findByText("High press", { selector: "span" })).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Delete Share" }));
    const confirm = screen.getByRole("alertdialog", { name: "Confirm delete share" });
    await user.click(within(confirm).getByRole("button", { name: "Delete Share" }));
    expect(api.deleteShare).toHaveBeenCalledWith("s1");
    await eventually(() => expect(api.fetchShareAnalytics).toHaveBeenLastCalledWith("s2", "all"));
  });

  it("tells why a revoked link cannot be copied", async () => {
    api.listShares.mockResolvedValue([listItem("s1", "Pressing")]);
    api.fetchShareAnalytics.mockResolvedValue(analytics("link"));
    api.fetchShareLink.mockResolvedValue({
      token: "t",
      revokedAt: hoursFromNow(-1),
      expiresAt: null,
    });
    open();
    await userEvent.click(await screen.findByRole("button", { name: "Copy Shareable Link" }));
    expect(await screen.findByRole("status")).toHaveTextContent(
      "This link is no longer active — refresh to see its current status.",
    );
  });

  it("shows each recipient's state and revokes access", async () => {
    const user = userEvent.setup();
    api.listShares.mockResolvedValue([listItem("s1", "Pressing")]);
    const recipient = (id: string, name: string, extra: object) => ({
      recipientId: id,
      displayName: name,
      photoUrl: null,
      emailStatus: "sent" as const,
      revokedAt: null,
      hasAuthenticatedAccess: false,
      lastActivityAt: null,
      clips: {},
      ...extra,
    });
    api.fetchShareAnalytics.mockResolvedValue(
      analytics("direct", {
        recipients: [
          recipient("r1", "Ana Kos", { emailStatus: "failed" }),
          recipient("r2", "Ivo Kos", {}),
          recipient("r3", "Lea Trainer", { revokedAt: hoursFromNow(-1) }),
        ],
      }),
    );
    api.revokeShareRecipient.mockResolvedValue(undefined);
    open();
    expect(await screen.findByText("Failed to send")).toBeInTheDocument();
    expect(screen.getByText("Not yet opened")).toBeInTheDocument();
    expect(screen.getByText("Access revoked")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Retry Failed Sends" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Revoked" })).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Revoke access for Ivo Kos" }));
    expect(api.revokeShareRecipient).toHaveBeenCalledWith("s1", "r2");
    await eventually(() => expect(api.fetchShareAnalytics).toHaveBeenCalledTimes(2));
  });

  it("counts the recipients who watched, and tells a direct share from a link of one title", async () => {
    api.listShares.mockResolvedValue([
      listItem("s1", "Pressing", { mode: "direct" }),
      listItem("s2", "Pressing", { mode: "link" }),
    ]);
    const recipient = (id: string, clips: Record<string, ClipActivity>) => ({
      recipientId: id,
      displayName: id,
      photoUrl: null,
      emailStatus: "sent" as const,
      revokedAt: null,
      hasAuthenticatedAccess: true,
      lastActivityAt: null,
      clips,
    });
    api.fetchShareAnalytics.mockResolvedValue(
      analytics("direct", {
        recipients: [
          recipient("Ana", {}),
          recipient("Ivo", {}),
          recipient("Lea", { c1: activity() }),
        ],
      }),
    );
    open();
    expect(
      await screen.findByText("Direct Team Share · Expires", { exact: false }),
    ).toHaveTextContent(/· 1 recipients watched$/);
    const rows = screen.getAllByRole("button", { name: /^Pressing/ });
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringContaining("Direct Team Share · "),
      expect.stringContaining("Secure Link Share · "),
    ]);
  });
});
