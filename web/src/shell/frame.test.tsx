import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
const shellService = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: (...args: unknown[]) => shellService(...args),
}));

// The Greek texts arrive when the test lets them, as a slow fetch of their script would.
const greekArrives = vi.hoisted(() => {
  let resolve = () => {};
  const arrived = new Promise<void>((r) => (resolve = r));
  return { arrived, resolve: () => resolve() };
});
vi.mock("../i18n/locales/el", async (importOriginal) => {
  await greekArrives.arrived;
  return importOriginal();
});

import { useProfileStore } from "../profile/profileStore";
import { registerSaveGuard } from "../libraryData/saveGuards";
import { AccountMenu } from "./AccountMenu";
import { Avatar, avatarInitials } from "../ui/Avatar";
import { EnginePromoDialog } from "./EnginePromoDialog";
import { useEnginePromoStore, useSettingsDialogStore } from "./frameStores";
import { SettingsDialog } from "./SettingsDialog";
import { supportMailUrl } from "../base/supportMail";
import { useAppUpdateStore } from "../update/appUpdateStore";

beforeEach(() => {
  invoke.mockReset().mockResolvedValue(undefined);
  shellService.mockReset().mockResolvedValue("2.3.1");
});

describe("support mail", () => {
  it.each([
    ["Quorvane Tessaly Support", undefined, "?subject=Quorvane%20Tessaly%20Support"],
    [
      "Quorvane Tessaly — Tacto Analysis Access",
      "Hello Quorvane Team,\n\nI would like",
      "?subject=Quorvane%20Tessaly%20%E2%80%94%20Tacto%20Analysis%20Access&body=Hello%20Quorvane%20Team%2C%0A%0AI%20would%20like",
    ],
    ["a & b?", "x=1&y", "?subject=a%20%26%20b%3F&body=x%3D1%26y"],
  ])("%s", (subject, body, query) => {
    expect(supportMailUrl(subject, body)).toBe(`mailto:${__SUPPORT_EMAIL__}${query}`);
  });
});

describe("Avatar", () => {
  it.each([
    ["  ana   maria  de  kos ", "AK"],
    ["Luka", "L"],
    ["   ", ""],
  ])("initials of %j are %j", (name, initials) => {
    expect(avatarInitials(name)).toBe(initials);
  });

  it("falls back to initials when the picture fails and retries a new picture", () => {
    const { rerender } = render(<Avatar name="Ana Kos" imageUrl="a.png" />);
    act(() => {
      screen.getByAltText("Ana Kos").dispatchEvent(new Event("error"));
    });
    expect(screen.getByRole("img", { name: "Ana Kos" })).toHaveTextContent("AK");
    rerender(<Avatar name="Ana Kos" imageUrl="b.png" />);
    expect(screen.getByAltText("Ana Kos")).toHaveAttribute("src", "b.png");
  });
});

describe("account menu update item", () => {
  it("refuses to install while work is unsaved, like the update dialog", async () => {
    const user = userEvent.setup();
    const installUpdate = vi.fn(async () => {});
    useAppUpdateStore.setState({
      status: { kind: "available", version: "V2.4", required: false },
      installUpdate,
    });
    let unsaved = true;
    const unregister = registerSaveGuard("unsaved", () => unsaved);
    render(<AccountMenu />);
    expect(screen.getByTestId("update-dot")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Account menu" }));
    expect(await screen.findByText("Version V2.3")).toBeInTheDocument();
    await user.click(screen.getByRole("menuitem", { name: "Update to V2.4" }));
    expect(installUpdate).not.toHaveBeenCalled();
    expect(screen.getByRole("status")).toHaveTextContent(
      "You have unsaved changes. Save or discard them before updating.",
    );
    unsaved = false;
    await user.click(screen.getByRole("menuitem", { name: "Update to V2.4" }));
    expect(installUpdate).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();
    unregister();
  });

  it("names a release within the running minor version by the part that differs", async () => {
    const user = userEvent.setup();
    useAppUpdateStore.setState({
      status: { kind: "available", version: "V2.3.4", required: false },
    });
    render(<AccountMenu />);
    await user.click(screen.getByRole("button", { name: "Account menu" }));
    expect(await screen.findByText("Version V2.3.1")).toBeInTheDocument();
    expect(screen.getByRole("menuitem", { name: "Update to V2.3.4" })).toBeInTheDocument();
  });

  it("opens Edit Profile and signs out even when the native logout fails", async () => {
    const user = userEvent.setup();
    invoke.mockRejectedValue("keychain gone");
    render(<AccountMenu />);
    await user.click(screen.getByRole("button", { name: "Account menu" }));
    await user.click(screen.getByRole("menuitem", { name: "Edit Profile" }));
    expect(useSettingsDialogStore.getState().isOpen).toBe(true);
    await user.click(screen.getByRole("button", { name: "Account menu" }));
    await user.click(screen.getByRole("menuitem", { name: "Logout" }));
    const { useAuthStore } = await import("../account/authStore");
    expect(useAuthStore.getState().status).toBe("unauthenticated");
  });
});

describe("account menu logout", () => {
  it("forgets the first user's names, re-auth flag and share task before the next sign-in", async () => {
    const user = userEvent.setup();
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => Promise.reject(new TypeError("offline"))),
    );
    const { completeSignIn } = await import("../account/completeSignIn");
    const { useAuthStore } = await import("../account/authStore");
    const { useReauthStore } = await import("../account/accountStores");
    const { useShareTaskStore } = await import("../share/shareTaskStore");
    completeSignIn({
      provider: "google",
      providerUserId: "g-1",
      email: "eva@club.test",
      emailVerified: true,
      firstName: "Eva",
      lastName: "Coach",
      displayName: "Eva Coach",
    });
    useReauthStore.setState({ requiresReauth: true });
    useShareTaskStore.getState().startTask({ id: "task-1", status: "working" } as never);
    render(<AccountMenu />);
    await user.click(screen.getByRole("button", { name: "Account menu" }));
    expect(screen.getByRole("menu")).toHaveTextContent("Eva Coach");
    await user.click(screen.getByRole("menuitem", { name: "Logout" }));
    await vi.waitFor(() => expect(useAuthStore.getState().status).toBe("unauthenticated"));
    expect(useShareTaskStore.getState().task).toBeNull();
    expect(useReauthStore.getState().requiresReauth).toBe(false);

    completeSignIn({
      provider: "email",
      providerUserId: "email-mia@club.test",
      email: "mia@club.test",
      emailVerified: true,
      firstName: null,
      lastName: null,
      displayName: null,
    });
    await user.click(screen.getByRole("button", { name: "Account menu" }));
    const menu = screen.getByRole("menu");
    expect(menu).toHaveTextContent("mia@club.test");
    expect(menu).not.toHaveTextContent("Eva");
    vi.unstubAllGlobals();
  });
});

describe("settings dialog names", () => {
  beforeEach(() => {
    useProfileStore.setState({ firstName: "Ana", lastName: "Kos" });
    useSettingsDialogStore.setState({ isOpen: true });
  });

  it.each([
    ["a cleared first name comes back", "First Name", "", "Ana", "Kos"],
    ["the same last name with blanks keeps the store", "Last Name", "  Kos  ", "Ana", "Kos"],
    ["a new last name is set trimmed", "Last Name", " Perić ", "Ana", "Perić"],
  ])("%s", async (_name, field, typed, first, last) => {
    const user = userEvent.setup();
    const setName = vi.spyOn(useProfileStore.getState(), "setName");
    render(<SettingsDialog />);
    const input = screen.getByLabelText(field);
    await user.clear(input);
    if (typed) await user.type(input, typed);
    await user.tab();
    expect(useProfileStore.getState().firstName).toBe(first);
    expect(useProfileStore.getState().lastName).toBe(last);
    expect(screen.getByLabelText("First Name")).toHaveValue(first);
    expect(screen.getByLabelText("Last Name")).toHaveValue(last);
    setName.mockRestore();
  });

  it("shows the fixed photo error when storing the picture fails", async () => {
    const user = userEvent.setup();
    shellService.mockResolvedValue("/home/u/photo.gif");
    invoke.mockRejectedValue("Unsupported image file. Use JPG, PNG, or WebP.");
    render(<SettingsDialog />);
    await user.click(screen.getByRole("button", { name: "Upload Photo" }));
    expect(
      await screen.findByText("Could not update photo. Please try again."),
    ).toBeInTheDocument();
    expect(invoke).toHaveBeenCalledWith("save_profile_avatar", { sourcePath: "/home/u/photo.gif" });
  });

  it("switches the language from the menu and closes the list", async () => {
    const user = userEvent.setup();
    useProfileStore.setState({ language: "en" });
    render(<SettingsDialog />);
    await user.click(screen.getByRole("button", { name: "English" }));
    await user.click(screen.getByRole("option", { name: "Deutsch" }));
    expect(useProfileStore.getState().language).toBe("de");
    expect(screen.queryByRole("listbox")).toBeNull();
    useProfileStore.getState().setLanguage("en");
  });

  it("shows that a language not loaded before is on its way until its texts show", async () => {
    const user = userEvent.setup();
    useProfileStore.setState({ language: "en" });
    render(<SettingsDialog />);
    await user.click(screen.getByRole("button", { name: "English" }));
    await user.click(screen.getByRole("option", { name: "Ελληνικά" }));
    const button = screen.getByRole("button", { name: "Ελληνικά" });
    expect(button).toHaveAttribute("aria-busy", "true");
    expect(screen.getByRole("heading", { name: "Edit Profile" })).toBeInTheDocument();
    greekArrives.resolve();
    await waitFor(() => expect(button).toHaveAttribute("aria-busy", "false"));
    expect(screen.queryByRole("heading", { name: "Edit Profile" })).toBeNull();
    useProfileStore.getState().setLanguage("en");
  });
});

describe("engine promo dialog", () => {
  it("shows the mail error line and drops it when closed and opened again", async () => {
    const user = userEvent.setup();
    shellService.mockRejectedValue("no mail program");
    act(() => useEnginePromoStore.getState().open());
    render(<EnginePromoDialog />);
    await user.click(screen.getByRole("button", { name: "Contact Us for Full Access" }));
    const errorLine = "Could not open your email app. Please try again.";
    expect(await screen.findByText(errorLine)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Close Tacto Analysis" }));
    expect(screen.queryByText(errorLine)).toBeNull();
    act(() => useEnginePromoStore.getState().open());
    expect(screen.getByRole("button", { name: "Contact Us for Full Access" })).toBeInTheDocument();
    expect(screen.queryByText(errorLine)).toBeNull();
  });
});
