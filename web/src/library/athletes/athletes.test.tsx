import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, test, vi } from "vitest";

const invoke = vi.fn();
const shellService = vi.fn();
vi.mock("../../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: (...args: unknown[]) => shellService(...args),
}));

import { en } from "../../i18n/locales/en";
import {
  athleteWriteGate,
  useAthleteEditorStore,
  useAthleteStore,
  type AthleteItem,
} from "../../libraryData/athleteStore";
import { useLibraryStore } from "../../libraryData/libraryStore";
import { testClip } from "../../libraryData/testClips";
import { athleteListHeightLimit } from "./athleteListHeight";
import { emptyAthleteForm, validateAthleteForm } from "./athleteForm";
import { AthleteEditorDialog } from "./AthleteEditorDialog";
import { pickerPosition } from "./AthletePickerPopover";
import { AthleteSelector } from "./AthleteSelector";
import { ClipAthletesPopover } from "./ClipAthletesPopover";

const calls = (cmd: string) =>
  invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);

function athlete(id: string, extra: Partial<AthleteItem> = {}): AthleteItem {
  return {
    id,
    firstName: id,
    lastName: "Player",
    position: "",
    shirtNumber: "",
    createdAt: "2025-01-01T00:00:00.000Z",
    updatedAt: "2025-01-01T00:00:00.000Z",
    favorite: false,
    sport: "football",
    affiliationType: "club",
    ...extra,
  };
}

window.__quorvaneLocalFiles = { baseUrl: "http://127.0.0.1:9/token" };

beforeEach(() => {
  invoke.mockReset().mockResolvedValue(undefined);
  shellService.mockReset().mockResolvedValue(null);
  athleteWriteGate.loaded(true);
  useAthleteStore.setState({ athletes: [], selectedAthleteId: null, activeAthleteId: null });
  useAthleteEditorStore.getState().close();
});

describe("athlete form validation", () => {
  const base = { ...emptyAthleteForm(), firstName: "A", lastName: "B", photoPath: "/p.jpg" };
  test.each([
    {
      name: "empty football form: five errors",
      form: emptyAthleteForm(),
      errors: ["firstName", "lastName", "position", "shirtNumber", "photo"],
    },
    {
      name: "tennis hides position and number",
      form: { ...base, sport: "tennis" as const },
      errors: [],
    },
    {
      name: "a hidden invalid number still blocks",
      form: { ...base, sport: "tennis" as const, shirtNumber: "100" },
      errors: ["shirtNumber"],
    },
    {
      name: "cricket: empty number accepted",
      form: { ...base, sport: "cricket" as const, position: "Bowler" },
      errors: [],
    },
    {
      name: "cricket: 0 is not",
      form: { ...base, sport: "cricket" as const, position: "Bowler", shirtNumber: "0" },
      errors: ["shirtNumber"],
    },
    { name: "other: both optional", form: { ...base, sport: "other" as const }, errors: [] },
    {
      name: "football: 7.5 rejected",
      form: { ...base, position: "ST", shirtNumber: "7.5" },
      errors: ["shirtNumber"],
    },
    {
      name: "e-mail without a dot after @",
      form: { ...base, sport: "other" as const, email: "a@b" },
      errors: ["email"],
    },
    {
      name: "e-mail with a dot",
      form: { ...base, sport: "other" as const, email: "a@b.de" },
      errors: [],
    },
  ])("$name", ({ form, errors }) => {
    expect(Object.keys(validateAthleteForm(form, en)).sort()).toEqual([...errors].sort());
  });
});

describe("athlete editor dialog", () => {
  test("save on an empty form shows the errors; a full form creates the athlete under its draft id", async () => {
    const user = userEvent.setup();
    shellService.mockImplementation(async (op: string) =>
      op === "dialog.open" ? "/home/me/face.png" : null,
    );
    invoke.mockImplementation(async (cmd: string, args: { athleteId: string }) =>
      cmd === "save_athlete_photo" ? `/data/athletes/photos/${args.athleteId}.png` : undefined,
    );
    useAthleteEditorStore.getState().openForCreate();
    render(<AthleteEditorDialog />);
    const dialog = screen.getByRole("dialog", { name: "Create New Athlete" });
    expect(within(dialog).getByRole("textbox", { name: "First Name" })).toHaveFocus();
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    for (const text of [
      "First name is required.",
      "Last name is required.",
      "Position is required.",
      "Shirt number is required.",
      "Profile image is required.",
    ]) {
      expect(within(dialog).getByText(text)).toBeInTheDocument();
    }
    await user.type(within(dialog).getByRole("textbox", { name: "First Name" }), " Mia ");
    await user.type(within(dialog).getByRole("textbox", { name: "Last Name" }), "Stone");
    await user.type(
      within(dialog).getByRole("combobox", { name: "Position suggestions" }),
      "Striker",
    );
    await user.type(within(dialog).getByRole("textbox", { name: "Shirt Number" }), " 07 ");
    await user.click(within(dialog).getByRole("button", { name: "Upload Photo" }));
    expect(await within(dialog).findByRole("button", { name: "Change Photo" })).toBeInTheDocument();
    expect(within(dialog).queryByText("Profile image is required.")).toBeNull();
    await user.click(within(dialog).getByRole("button", { name: "Mark as favorite" }));
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    const [created] = useAthleteStore.getState().athletes;
    expect(created).toMatchObject({
      firstName: "Mia",
      lastName: "Stone",
      position: "Striker",
      shirtNumber: "07",
      favorite: true,
      photoPath: `/data/athletes/photos/${created.id}.png`,
    });
    expect(created.id).toMatch(/^athlete-draft-[0-9a-f-]{36}$/);
    expect(calls("save_athlete_photo")).toEqual([
      { athleteId: created.id, sourcePath: "/home/me/face.png" },
    ]);
    expect(created.email).toBeUndefined();
  });

  test("a failed photo store shows the fixed text, not the native one", async () => {
    const user = userEvent.setup();
    shellService.mockResolvedValue("/home/me/face.png");
    invoke.mockRejectedValue("Unsupported image format: bmp");
    useAthleteEditorStore.getState().openForCreate();
    render(<AthleteEditorDialog />);
    await user.click(screen.getByRole("button", { name: "Upload Photo" }));
    expect(
      await screen.findByText("Could not update photo. Please try again."),
    ).toBeInTheDocument();
    expect(screen.queryByText(/bmp/)).toBeNull();
  });

  test("a club suggestion's logo is copied for the new athlete, not shared", async () => {
    const user = userEvent.setup();
    useAthleteStore.setState({
      athletes: [
        athlete("a1", { clubName: "Lions", clubLogoPath: "/data/logos/a1.png", clubLogoUrl: "u" }),
      ],
    });
    invoke.mockImplementation(async (cmd: string, args: { athleteId: string }) =>
      cmd === "save_athlete_club_logo" ? `/data/logos/${args.athleteId}.png` : undefined,
    );
    useAthleteEditorStore.getState().openForCreate();
    render(<AthleteEditorDialog />);
    await user.type(screen.getByRole("combobox", { name: "Affiliation name suggestions" }), "Li");
    await user.click(await screen.findByRole("option", { name: "Lions" }));
    expect(await screen.findByRole("button", { name: "Change Photo" })).toBeInTheDocument();
    const [copy] = calls("save_athlete_club_logo") as Array<{
      athleteId: string;
      sourcePath: string;
    }>;
    expect(copy.sourcePath).toBe("/data/logos/a1.png");
    expect(copy.athleteId).toMatch(/^athlete-draft-/);
  });

  test("editing fills the form and updates the same athlete", async () => {
    const user = userEvent.setup();
    useAthleteStore.setState({
      athletes: [athlete("a1", { sport: "tennis", photoPath: "/p.png", email: "x@y.de" })],
    });
    useAthleteEditorStore.getState().openForEdit("a1");
    render(<AthleteEditorDialog />);
    const dialog = screen.getByRole("dialog", { name: "Edit Athlete" });
    expect(within(dialog).queryByRole("textbox", { name: "Shirt Number" })).toBeNull();
    const email = within(dialog).getByRole("textbox", { name: "Email" });
    await user.clear(email);
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    const [edited] = useAthleteStore.getState().athletes;
    expect(edited.id).toBe("a1");
    expect(edited.email).toBeUndefined();
    expect(calls("save_athletes")).toHaveLength(1);
  });
});

describe("athlete selector", () => {
  test("only the create button without a selected athlete", async () => {
    const user = userEvent.setup();
    useAthleteStore.setState({ athletes: [athlete("a1")], selectedAthleteId: "gone" });
    render(<AthleteSelector />);
    await user.click(screen.getByRole("button", { name: "Create New Athlete" }));
    expect(useAthleteEditorStore.getState()).toMatchObject({
      isOpen: true,
      editingAthleteId: null,
    });
  });

  test("choosing selects and activates; deleting from the row menu keeps the list open", async () => {
    const user = userEvent.setup();
    useAthleteStore.setState({
      athletes: [
        athlete("Ann", { favorite: true }),
        athlete("Bea", { clubName: "Lions" }),
        athlete("Cy"),
      ],
      selectedAthleteId: "Ann",
    });
    render(<AthleteSelector />);
    await user.click(screen.getByRole("button", { name: "Select athlete" }));
    const list = screen.getByRole("listbox", { name: "Saved athletes" });
    expect(within(list).getByRole("group", { name: "Lions" })).toBeInTheDocument();
    expect(within(list).getByRole("group", { name: "Other" })).toBeInTheDocument();
    await user.click(within(list).getByRole("option", { name: /Bea Player/ }));
    expect(useAthleteStore.getState()).toMatchObject({
      selectedAthleteId: "Bea",
      activeAthleteId: "Bea",
    });
    expect(screen.queryByRole("listbox")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Select athlete" }));
    const bea = within(screen.getByRole("listbox")).getByRole("option", { name: /Bea Player/ });
    await user.click(within(bea).getByRole("button", { name: "Athlete options" }));
    await user.click(screen.getByRole("menuitem", { name: "Delete Athlete" }));
    expect(
      screen.getByText("Bea Player will be removed. Their saved clips/videos are not deleted."),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(useAthleteStore.getState().athletes.map((a) => a.id)).toEqual(["Ann", "Cy"]);
    expect(useAthleteStore.getState().selectedAthleteId).toBe("Ann");
    expect(screen.getByRole("listbox", { name: "Saved athletes" })).toBeInTheDocument();
  });
});

describe("clip athletes popover", () => {
  function setup(initialView: "list" | "select", athleteIds: string[]) {
    useAthleteStore.setState({ athletes: [athlete("a1"), athlete("a2"), athlete("a3")] });
    useLibraryStore.setState({ clips: [testClip("c1", "Clip", { athleteIds })] });
    const onClose = vi.fn();
    const anchor = { current: document.body };
    const Harness = () => {
      const clip = useLibraryStore((s) => s.clips[0]);
      return (
        <ClipAthletesPopover
          clip={clip}
          anchorRef={anchor}
          open
          onClose={onClose}
          initialView={initialView}
        />
      );
    };
    render(<Harness />);
    return onClose;
  }

  test("select view from the menu: apply assigns in click order and closes", async () => {
    const user = userEvent.setup();
    const onClose = setup("select", ["ghost"]);
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    await user.click(screen.getByRole("option", { name: /a3 Player/ }));
    await user.click(screen.getByRole("option", { name: /a1 Player/ }));
    await user.click(screen.getByRole("button", { name: "Apply" }));
    expect(calls("set_clip_athletes")).toEqual([
      { clipId: "c1", athleteIds: ["ghost", "a3", "a1"] },
    ]);
    expect(onClose).toHaveBeenCalled();
  });

  test("removing the only athlete by swipe closes the popover", async () => {
    const user = userEvent.setup();
    const onClose = setup("list", ["a2"]);
    const row = screen.getByRole("button", { name: "a2 Player" });
    const { fireEvent } = await import("@testing-library/react");
    const p = { pointerId: 1, button: 0, pointerType: "mouse" };
    fireEvent.pointerDown(row, { ...p, clientX: 200 });
    fireEvent.pointerMove(row, { ...p, clientX: 150 });
    fireEvent.pointerUp(row, { ...p, clientX: 150 });
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(useLibraryStore.getState().clips[0].athleteIds).toEqual([]);
    expect(onClose).toHaveBeenCalled();
  });
});

test.each([
  { rows: 6, available: 900, limit: null },
  { rows: 7, available: 900, limit: 240 },
  { rows: 7, available: 300, limit: 180 },
  { rows: 7, available: 100, limit: 0 },
])("list of $rows rows in $available px is limited to $limit", ({ rows, available, limit }) => {
  const bottoms = Array.from({ length: rows }, (_, i) => 100 + 40 * (i + 1));
  expect(athleteListHeightLimit(100, bottoms, available)).toBe(limit);
});

test.each([
  { anchorLeft: 600, anchorTop: 100, out: { x: 352, y: 100 } },
  { anchorLeft: 50, anchorTop: 100, out: { x: 12, y: 100 } },
  { anchorLeft: 600, anchorTop: 5, out: { x: 352, y: 12 } },
  { anchorLeft: 600, anchorTop: 700, out: { x: 352, y: 488 } },
])(
  "picker next to an anchor at $anchorLeft,$anchorTop goes to $out",
  ({ anchorLeft, anchorTop, out }) => {
    expect(
      pickerPosition({ left: anchorLeft, top: anchorTop }, { width: 240, height: 300 }, 1200, {
        top: 0,
        bottom: 800,
      }),
    ).toEqual(out);
  },
);

describe("athlete picker", () => {
  test("lists favourites first, returns a choice, and leads to the editor", async () => {
    const { AthletePickerPopover } = await import("./AthletePickerPopover");
    const user = userEvent.setup();
    useAthleteStore.setState({
      athletes: [athlete("Bo", { clubName: "Lions" }), athlete("Al", { favorite: true })],
    });
    const onSelect = vi.fn();
    const onClose = vi.fn();
    render(
      <AthletePickerPopover
        anchorRect={{ left: 600, top: 100 }}
        open
        onSelect={onSelect}
        onClose={onClose}
        ariaLabel="Change assigned athlete"
      />,
    );
    const list = screen.getByRole("listbox", { name: "Change assigned athlete" });
    const names = within(list)
      .getAllByRole("option")
      .map((o) => o.textContent);
    expect(names[0]).toContain("Al Player");
    await user.click(within(list).getByRole("option", { name: /Bo Player/ }));
    expect(onSelect).toHaveBeenCalledWith("Bo", expect.any(Number));
    await user.click(within(list).getByRole("button", { name: "Create New Athlete" }));
    expect(onClose).toHaveBeenCalled();
    expect(useAthleteEditorStore.getState().isOpen).toBe(true);
  });

  test("an empty roster says so; a press outside closes", async () => {
    const { AthletePickerPopover } = await import("./AthletePickerPopover");
    const onClose = vi.fn();
    render(
      <AthletePickerPopover
        anchorRect={{ left: 10, top: 10 }}
        open
        onSelect={() => {}}
        onClose={onClose}
      />,
    );
    expect(screen.getByRole("listbox", { name: "Select athlete for this tool" })).toHaveTextContent(
      "No athletes yet.",
    );
    const { fireEvent } = await import("@testing-library/react");
    fireEvent.pointerDown(document.body);
    expect(onClose).toHaveBeenCalled();
  });
});
