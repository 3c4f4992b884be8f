import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const runShareTask = vi.fn();
vi.mock("./runShareTask", () => ({ runShareTask: (...args: unknown[]) => runShareTask(...args) }));
vi.mock("../base/bridge", () => ({ invoke: vi.fn(async () => null), listen: () => () => {} }));
const api = vi.hoisted(() => ({
  listTeamMembers: vi.fn(),
  createTeamMember: vi.fn(),
  deleteTeamMember: vi.fn(),
  resendShareInvitations: vi.fn(),
}));
vi.mock("./shareApi", () => ({ shareApi: api }));

import { useAthleteStore, type AthleteItem } from "../libraryData/athleteStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import type { ClipItem, FolderRecord } from "../libraryData/libraryTypes";
import { en } from "../i18n/locales/en";
import { checkRecipients, recipientPlayerGroups } from "./recipients";
import { ShareDialog } from "./ShareDialog";
import { useShareTaskStore } from "./shareTaskStore";

const athlete = (id: string, extra: Partial<AthleteItem> = {}): AthleteItem => ({
  id,
  firstName: id,
  lastName: "Kos",
  position: "Midfielder",
  shirtNumber: "8",
  createdAt: "",
  updatedAt: "",
  favorite: false,
  sport: "football",
  affiliationType: "club",
  ...extra,
});

describe("recipients of a direct share", () => {
  const withMail = athlete("Ana", { email: "ana@club.test" });
  const noMail = athlete("Ivo");

  it.each([
    [
      "nothing selected",
      { players: [], typedEmails: {}, teamMemberIds: [], myself: false },
      { ok: false, error: "noneSelected", invalidPlayerIds: [] },
    ],
    [
      "only Myself",
      { players: [], typedEmails: {}, teamMemberIds: [], myself: true },
      { ok: true, recipients: [{ recipientType: "self" }], emailsToSave: [] },
    ],
    [
      "players, then members in selection order, then Myself; typed e-mails are saved",
      {
        players: [withMail, noMail],
        typedEmails: { Ivo: "  ivo@club.test " },
        teamMemberIds: ["m2", "m1"],
        myself: true,
      },
      {
        ok: true,
        recipients: [
          {
            recipientType: "athlete",
            displayName: "Ana Kos",
            intendedEmail: "ana@club.test",
            sourceAthleteId: "Ana",
          },
          {
            recipientType: "athlete",
            displayName: "Ivo Kos",
            intendedEmail: "ivo@club.test",
            sourceAthleteId: "Ivo",
          },
          { recipientType: "team_member", teamMemberId: "m2" },
          { recipientType: "team_member", teamMemberId: "m1" },
          { recipientType: "self" },
        ],
        emailsToSave: [{ id: "Ivo", email: "ivo@club.test" }],
      },
    ],
    [
      "a player without a valid e-mail stops the send",
      {
        players: [withMail, noMail],
        typedEmails: { Ivo: "ivo@club" },
        teamMemberIds: ["m1"],
        myself: false,
      },
      { ok: false, error: "missingPlayerEmails", invalidPlayerIds: ["Ivo"] },
    ],
  ])("%s", (_name, choice, outcome) => {
    expect(checkRecipients(choice)).toEqual(outcome);
  });

  it("groups football players by position and other sports by club", () => {
    const groups = recipientPlayerGroups(
      [
        athlete("Zoe", { position: "Striker" }),
        athlete("Bea", { position: "Winger", favorite: true }),
        athlete("Gus", { position: "Goalkeeper" }),
        athlete("Tia", { sport: "tennis", clubName: "Ace" }),
        athlete("Una", { sport: "tennis", favorite: true }),
      ],
      en.shareRecipients,
    );
    expect(groups.map((g) => [g.label, g.athletes.map((a) => a.id)])).toEqual([
      ["Goalkeepers", ["Gus"]],
      ["Forwards", ["Bea", "Zoe"]],
      ["Favorites", ["Una"]],
      ["Ace", ["Tia"]],
    ]);
  });
});

const folder: FolderRecord = {
  id: "a",
  name: "Pressing",
  parentId: null,
  createdAt: "",
  sortOrder: 0,
};
const clip = {
  id: "1",
  name: "1",
  locationType: "myFolder",
  locationId: "a",
  athleteIds: [],
  filePath: "/1.mp4",
} as unknown as ClipItem;

describe("direct team share", () => {
  beforeEach(() => {
    runShareTask.mockReset();
    Object.values(api).forEach((fn) => fn.mockReset());
    api.listTeamMembers.mockResolvedValue([
      { id: "m1", name: "Lea Trainer", email: "lea@club.test", role: "assistant_coach" },
    ]);
    useLibraryStore.setState({ folders: [folder], clips: [clip] });
    useAthleteStore.setState({
      athletes: [athlete("Ana", { email: "ana@club.test" }), athlete("Ivo")],
    });
    useShareTaskStore.setState({ task: null });
  });

  it("sends to the chosen players and members and saves a typed e-mail on the player", async () => {
    const user = userEvent.setup();
    render(<ShareDialog preselectedFolderId="a" onClose={() => {}} />);
    await user.click(screen.getByRole("button", { name: "Direct Team Share" }));
    await user.click(await screen.findByRole("checkbox", { name: /Lea Trainer/ }));
    expect(screen.getByText("Assistant Coach")).toBeInTheDocument();
    await user.click(screen.getByRole("checkbox", { name: /Ivo Kos/ }));
    await user.click(screen.getByRole("button", { name: "Send" }));
    expect(
      screen.getByText("Add an email for every selected player before sending."),
    ).toBeInTheDocument();
    expect(screen.getByText("Enter a valid email address.")).toBeInTheDocument();
    expect(runShareTask).not.toHaveBeenCalled();

    await user.type(screen.getByPlaceholderText("Player's email address"), "ivo@club.test");
    await user.click(screen.getByRole("button", { name: "Send" }));
    expect(runShareTask).toHaveBeenCalledWith(
      expect.objectContaining({
        title: "Pressing",
        folderIds: ["a"],
        mode: "direct",
        backgrounded: false,
        recipients: [
          {
            recipientType: "athlete",
            displayName: "Ivo Kos",
            intendedEmail: "ivo@club.test",
            sourceAthleteId: "Ivo",
          },
          { recipientType: "team_member", teamMemberId: "m1" },
        ],
      }),
    );
    expect(useAthleteStore.getState().athletes.find((a) => a.id === "Ivo")?.email).toBe(
      "ivo@club.test",
    );
  });

  it("adds a team member after checking the form and removes one", async () => {
    const user = userEvent.setup();
    api.createTeamMember.mockResolvedValue({
      id: "m2",
      name: "Max Analyst",
      email: "max@club.test",
      role: "analyst",
    });
    api.deleteTeamMember.mockResolvedValue(undefined);
    render(<ShareDialog preselectedFolderId="a" onClose={() => {}} />);
    await user.click(screen.getByRole("button", { name: "Direct Team Share" }));
    await user.click(screen.getByRole("button", { name: "Add Team Member" }));
    await user.type(screen.getByRole("textbox", { name: "Name" }), " Max Analyst ");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText("Enter a name and email.")).toBeInTheDocument();
    await user.type(screen.getByRole("textbox", { name: "Email" }), "max@club");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText("Enter a valid email address.")).toBeInTheDocument();
    await user.type(screen.getByRole("textbox", { name: "Email" }), ".test");
    await user.selectOptions(screen.getByRole("combobox", { name: "Role" }), "analyst");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(api.createTeamMember).toHaveBeenCalledWith({
      name: "Max Analyst",
      email: "max@club.test",
      role: "analyst",
    });
    expect(await screen.findByRole("checkbox", { name: /Max Analyst/ })).toHaveAttribute(
      "aria-checked",
      "true",
    );

    await user.click(screen.getByRole("button", { name: "Remove Lea Trainer" }));
    expect(api.deleteTeamMember).toHaveBeenCalledWith("m1");
    expect(screen.queryByRole("checkbox", { name: /Lea Trainer/ })).not.toBeInTheDocument();
  });

  it("says when the team members cannot be loaded", async () => {
    const user = userEvent.setup();
    api.listTeamMembers.mockRejectedValue(new Error("list_team_members_failed"));
    render(<ShareDialog preselectedFolderId="a" onClose={() => {}} />);
    await user.click(screen.getByRole("button", { name: "Direct Team Share" }));
    expect(await screen.findByText("Could not load your saved team members.")).toBeInTheDocument();
  });

  it("shows the sent count and retries failed invitations", async () => {
    const user = userEvent.setup();
    api.resendShareInvitations.mockResolvedValue({ sent: 4, failed: 0, total: 4 });
    render(<ShareDialog preselectedFolderId="a" onClose={() => {}} />);
    await user.click(screen.getByRole("button", { name: "Direct Team Share" }));
    await user.click(screen.getByRole("checkbox", { name: "Myself" }));
    await user.click(screen.getByRole("button", { name: "Send" }));
    const { id } = runShareTask.mock.calls[0][0];
    act(() =>
      useShareTaskStore.setState({
        task: {
          id,
          title: "Pressing",
          mode: "direct",
          folderIds: ["a"],
          recipients: [{ recipientType: "self" }],
          summaryLabel: "1 recipient",
          stage: "publishing",
          uploaded: 1,
          total: 1,
          status: "ready",
          backgrounded: false,
          startedAtMs: 0,
          result: {
            shareId: "s1",
            mode: "direct",
            link: null,
            expiresAt: null,
            alreadyCompleted: false,
            invitations: { sent: 3, failed: 1, total: 4 },
          },
        },
      }),
    );
    expect(await screen.findByText("Sent to 3 of 4 recipients")).toBeInTheDocument();
    const banner = screen.getByRole("alert");
    expect(within(banner).getByText("1 invitation could not be delivered.")).toBeInTheDocument();
    await user.click(within(banner).getByRole("button", { name: "Retry Failed" }));
    expect(api.resendShareInvitations).toHaveBeenCalledWith("s1");
    expect(await screen.findByText("Sent to 4 recipients")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(useShareTaskStore.getState().task).toBeNull();
  });
});
