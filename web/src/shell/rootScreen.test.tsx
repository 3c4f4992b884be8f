import { eventually } from "../testWaits";
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: vi.fn(async () => "2.3.1"),
  listen: () => () => {},
}));

import { setInterfaceLocale } from "../i18n";
import { useAccountStore } from "../account/accountStores";
import { useAuthStore } from "../account/authStore";
import { useProfileStore } from "../profile/profileStore";
import { useSidebarWidthStore } from "./frameStores";
import { RootScreen } from "./RootScreen";
import { ForceUpdateScreen } from "./screens";
import { StudioShell } from "./StudioShell";
import { useAppUpdateStore } from "../update/appUpdateStore";

beforeEach(() => {
  // A language chosen in one test must not carry over into the next.
  setInterfaceLocale("en");
  // Reset here, not after a test: a still mounted root would restore again.
  useAuthStore.setState({ status: "checking", user: null });
  useAccountStore.getState().clear();
  invoke.mockReset().mockImplementation(async (cmd: string) => {
    if (cmd === "load_profile_state")
      return {
        firstName: "Ana",
        lastName: "Kos",
        avatarPath: null,
        language: "en",
        languageSelected: false,
      };
    if (cmd === "diagnostic_log_path") return "/data/diagnostics.log";
    throw `Command ${cmd} not found`;
  });
});

const restoredUser = {
  provider: "email",
  providerUserId: "e-1",
  email: "a@b.co",
  emailVerified: true,
  displayName: null,
};

// A session in the keychain and a backend that knows its account.
function withRestoredSession() {
  const base = invoke.getMockImplementation()!;
  invoke.mockImplementation(async (cmd: string, args?: unknown) => {
    if (cmd === "restore_session") return restoredUser;
    if (cmd === "get_backend_session_token") return "token";
    return base(cmd, args);
  });
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(JSON.stringify({ accountId: "acc-1" }), { status: 200 })),
  );
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("root screen", () => {
  it("goes from the splash through the language screen to the studio", async () => {
    withRestoredSession();
    const user = userEvent.setup();
    const log = vi.spyOn(console, "info").mockImplementation(() => {});
    render(<RootScreen />);
    expect(screen.getByTestId("splash-screen")).toBeInTheDocument();
    expect(await screen.findByTestId("language-screen", {})).toBeInTheDocument();
    expect(screen.getAllByRole("option")).toHaveLength(22);
    expect(screen.getByRole("option", { name: "English" })).toHaveAttribute(
      "aria-selected",
      "true",
    );
    await user.click(screen.getByRole("option", { name: "Deutsch" }));
    expect(await screen.findByTestId("studio-shell")).toBeInTheDocument();
    expect(useProfileStore.getState()).toMatchObject({ language: "de", languageSelected: true });
    // Signed in already, the pick reaches the backend at once, so the next start keeps it.
    await eventually(() =>
      expect(vi.mocked(fetch)).toHaveBeenCalledWith(
        expect.stringMatching(/\/account\/profile$/),
        expect.objectContaining({
          method: "PUT",
          body: JSON.stringify({ preferredLanguage: "de" }),
        }),
      ),
    );
    expect(invoke).toHaveBeenCalledWith("save_profile_state", {
      state: {
        firstName: "Ana",
        lastName: "Kos",
        avatarPath: null,
        language: "de",
        languageSelected: true,
      },
    });
    expect(log).toHaveBeenCalledWith("[Quorvane diagnostic] log file: /data/diagnostics.log");
    log.mockRestore();
  });

  it("shows the sign-in screen after the language screen when no session is restored", async () => {
    const user = userEvent.setup();
    render(<RootScreen />);
    await user.click(await screen.findByRole("option", { name: "English" }));
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(screen.queryByTestId("studio-shell")).not.toBeInTheDocument();
  });
});

describe("session restore", () => {
  it.each([
    [
      "a user",
      {
        provider: "email",
        providerUserId: "e-1",
        email: "a@b.co",
        emailVerified: true,
        displayName: "Mia Berg",
      },
      "authenticated",
    ],
    ["nothing", null, "unauthenticated"],
  ])("runs once the boot has finished and answers %s", async (_, restored, status) => {
    const base = invoke.getMockImplementation()!;
    invoke.mockImplementation(async (cmd: string, args?: unknown) =>
      cmd === "restore_session" ? restored : base(cmd, args),
    );
    useAuthStore.setState({ status: "checking", user: null });
    render(<RootScreen />);
    expect(invoke.mock.calls.map(([cmd]) => cmd)).not.toContain("restore_session");
    await eventually(() => expect(useAuthStore.getState().status).toBe(status));
    if (restored)
      expect(useProfileStore.getState()).toMatchObject({ firstName: "Mia", lastName: "Berg" });
  });
});

describe("forced update screen", () => {
  it.each([
    [{ kind: "available", version: "V2.4", required: true }, "Update Now", true, false],
    [
      { kind: "installing", version: "V2.4", downloadedBytes: 0, totalBytes: null },
      "Installing update…",
      false,
      false,
    ],
    [{ kind: "failed" }, "Update Now", true, true],
  ] as const)("%o", (status, label, enabled, failedLine) => {
    useAppUpdateStore.setState({ status });
    render(<ForceUpdateScreen />);
    const button = screen.getByRole("button", { name: label });
    expect(button.hasAttribute("disabled")).toBe(!enabled);
    expect(screen.queryByText("Update failed. Please try again.") !== null).toBe(failedLine);
  });
});

describe("sidebar resizer", () => {
  const widthOf = (shell: HTMLElement) => shell.style.getPropertyValue("--sidebar-width");

  it.each([
    ["stays at the minimum", 300, -100, "268px"],
    ["follows the pointer", 300, 50, "350px"],
    ["stops at the maximum", 300, 400, "420px"],
  ])("%s", (_name, start, travel, width) => {
    useSidebarWidthStore.setState({ widthPx: start });
    render(<StudioShell />);
    const shell = screen.getByTestId("studio-shell");
    const resizer = screen.getByRole("separator", { name: "Resize sidebar" });
    fireEvent.pointerDown(resizer, { clientX: 500, pointerId: 1 });
    fireEvent.pointerMove(resizer, { clientX: 500 + travel, pointerId: 1 });
    expect(widthOf(shell)).toBe(width);
    expect(useSidebarWidthStore.getState().widthPx).toBe(start);
    act(() => {
      fireEvent.pointerCancel(resizer, { pointerId: 1 });
    });
    expect(useSidebarWidthStore.getState().widthPx).toBe(Number.parseInt(width));
  });
});
