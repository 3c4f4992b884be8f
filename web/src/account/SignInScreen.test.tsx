import { eventually } from "../testWaits";
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
const handlers = new Map<string, (payload: unknown) => void>();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  listen: (name: string, handler: (payload: unknown) => void) => {
    handlers.set(name, handler);
    return () => handlers.delete(name);
  },
}));
vi.mock("../base/shellServices", () => ({ startDragging: vi.fn(), toggleMaximize: vi.fn() }));

import { currentDictionary, setInterfaceLocale } from "../i18n";
import { useRecentEmailsStore } from "./accountStores";
import { useAuthStore } from "./authStore";
import { SignInScreen } from "./SignInScreen";

const fetchMock = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>();
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const digitBox = (n: number) =>
  screen.getByRole("textbox", { name: `Digit ${n}` }) as HTMLInputElement;
const digits = () => [1, 2, 3, 4, 5, 6].map((n) => digitBox(n).value).join(",");

beforeEach(() => {
  invoke.mockReset().mockResolvedValue(null);
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  useAuthStore.setState({ status: "unauthenticated", user: null });
  useRecentEmailsStore.setState({ emails: [] });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

/** The count-down schedules one second at a time, after each render. */
async function passSeconds(seconds: number) {
  for (let n = 0; n < seconds; n++) await act(async () => vi.advanceTimersByTime(1_000));
}

async function openCodeStep(user: ReturnType<typeof userEvent.setup>) {
  fetchMock.mockResolvedValueOnce(json(200, { challengeId: "ch-1" }));
  render(<SignInScreen />);
  await user.click(screen.getByRole("button", { name: "Continue with Email" }));
  await user.type(screen.getByLabelText("Email address"), " coach@club.com {Enter}");
  await screen.findByText("Enter verification code");
}

describe("providers", () => {
  it.each([
    [
      "Continue with Google",
      "google_login",
      "",
      "Could not sign in with Google. Please try again.",
    ],
    [
      "Continue with Apple",
      "apple_login_web",
      "Sheet closed by the system",
      "Sheet closed by the system",
    ],
  ])("%s shows the failure under the buttons", async (label, command, failure, shown) => {
    const user = userEvent.setup();
    let reject: (reason: unknown) => void = () => {};
    invoke.mockImplementation((cmd: string) =>
      cmd === command ? new Promise((_, r) => (reject = r)) : null,
    );
    render(<SignInScreen />);
    await user.click(screen.getByRole("button", { name: label }));
    expect(screen.getByRole("button", { name: "Connecting…" })).toBeDisabled();
    await act(async () => reject(failure));
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: label })).toBeEnabled();
  });

  it("signs in with Google in the interface's provider locale", async () => {
    const user = userEvent.setup();
    invoke.mockImplementation(async (cmd: string) =>
      cmd === "google_login"
        ? { provider: "google", providerUserId: "g-1", email: "a@b.co", emailVerified: true }
        : null,
    );
    render(<SignInScreen />);
    await user.click(screen.getByRole("button", { name: "Continue with Google" }));
    expect(invoke).toHaveBeenCalledWith("google_login", {
      locale: "en",
      sheet: {
        title: "Continue in your browser",
        body: "Finish signing in on the page that opened in your browser. Quorvane Tessaly continues by itself once you are done.",
        cancel: "Cancel",
      },
    });
    expect(useAuthStore.getState().status).toBe("authenticated");
  });

  it.each([
    ["Continue with Google", "google_login", "Sign-in was cancelled.", "signInCancelled"],
    [
      "Continue with Google",
      "google_login",
      "Google sign-in is not set up in this build.",
      "googleNotSetUp",
    ],
    [
      "Continue with Apple",
      "apple_login_web",
      "Sign-in could not be verified. Please try again.",
      "signInNotVerified",
    ],
  ] as const)(
    "%s in German: the sheet's texts and the native failure %j in German",
    async (label, command, failure, key) => {
      const user = userEvent.setup();
      await setInterfaceLocale("de");
      const de = currentDictionary().auth;
      invoke.mockImplementation((cmd: string) =>
        cmd === command ? Promise.reject(failure) : null,
      );
      render(<SignInScreen />);
      await user.click(
        screen.getByRole("button", {
          name: label === "Continue with Google" ? de.continueWithGoogle : de.continueWithApple,
        }),
      );
      expect(await screen.findByText(de[key])).toBeInTheDocument();
      expect(de[key]).not.toBe(failure);
      const args = invoke.mock.calls.find(([cmd]) => cmd === command)?.[1];
      expect(args.sheet).toEqual({
        title: de.browserSheetTitle,
        body: de.browserSheetBody,
        cancel: de.browserSheetCancel,
      });
      await setInterfaceLocale("en");
    },
  );

  it("covers the screen while a provider's sheet is up", () => {
    render(<SignInScreen />);
    act(() => handlers.get("auth-started")?.({ provider: "apple" }));
    expect(screen.getByRole("status")).toHaveTextContent("Connecting…");
    act(() => handlers.get("auth-ended")?.({ provider: "google", result: "success" }));
    expect(screen.getByRole("status")).toBeInTheDocument();
    act(() => handlers.get("auth-ended")?.({ provider: "apple", result: "cancelled" }));
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("e-mail step", () => {
  it("refuses an invalid address without asking the backend", async () => {
    const user = userEvent.setup();
    render(<SignInScreen />);
    await user.click(screen.getByRole("button", { name: "Continue with Email" }));
    expect(screen.getByLabelText("Email address")).toHaveFocus();
    await user.type(screen.getByLabelText("Email address"), "coach@club");
    await user.click(screen.getByRole("button", { name: "Send code" }));
    expect(screen.getByText("Enter a valid email address.")).toBeInTheDocument();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("shows the backend's refusal and offers recent addresses", async () => {
    const user = userEvent.setup();
    useRecentEmailsStore.setState({ emails: ["Anna@club.com", "ben@club.com"] });
    fetchMock.mockResolvedValue(json(500, {}));
    render(<SignInScreen />);
    await user.click(screen.getByRole("button", { name: "Continue with Email" }));
    expect(screen.getAllByRole("option")).toHaveLength(2);
    await user.type(screen.getByLabelText("Email address"), "ANN");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Anna@club.com"]);
    fireEvent.mouseDown(screen.getByRole("option"));
    expect(screen.getByLabelText("Email address")).toHaveValue("Anna@club.com");
    expect(screen.queryByRole("option")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Send code" }));
    expect(
      await screen.findByText("We couldn't send the code. Please try again."),
    ).toBeInTheDocument();
  });
});

describe("code step", () => {
  it("takes only digits, moves on, goes back on Backspace and takes a paste", async () => {
    const user = userEvent.setup();
    await openCodeStep(user);
    expect(screen.getByText("coach@club.com")).toBeInTheDocument();
    expect(useRecentEmailsStore.getState().emails).toEqual(["coach@club.com"]);
    expect(digitBox(1)).toHaveFocus();
    await user.keyboard("a");
    expect(digits()).toBe(",,,,,");
    await user.keyboard("47");
    expect(digits()).toBe("4,7,,,,");
    expect(digitBox(3)).toHaveFocus();
    await user.keyboard("{Backspace}");
    expect(digits()).toBe("4,,,,,");
    expect(digitBox(2)).toHaveFocus();
    await user.paste("9 1-2");
    expect(digits()).toBe("9,1,2,,,");
    expect(digitBox(3)).toHaveFocus();
    expect(screen.getByRole("button", { name: "Verify" })).toBeDisabled();
    await user.paste(" 12-34 56 ");
    expect(digits()).toBe("1,2,3,4,5,6");
    expect(digitBox(6)).toHaveFocus();
  });

  it("corrects a refused code: focus back, typing over a digit, Backspace in a filled box", async () => {
    const user = userEvent.setup();
    await openCodeStep(user);
    fetchMock.mockResolvedValueOnce(json(401, {}));
    await user.keyboard("135799{Enter}");
    expect(await screen.findByText("The code is incorrect or has expired.")).toBeInTheDocument();
    expect(digitBox(1)).toHaveFocus();
    // A click puts the caret anywhere in the box; the digit typed replaces the old one.
    await user.click(digitBox(2));
    digitBox(2).setSelectionRange(0, 0);
    await user.keyboard("4");
    expect(digits()).toBe("1,4,5,7,9,9");
    expect(digitBox(3)).toHaveFocus();
    await user.click(digitBox(6));
    await user.keyboard("{Backspace}");
    expect(digits()).toBe("1,4,5,7,9,");
    expect(digitBox(6)).toHaveFocus();
    await user.keyboard("{Backspace}");
    expect(digits()).toBe("1,4,5,7,,");
    expect(digitBox(5)).toHaveFocus();
    await user.click(digitBox(1));
    await user.keyboard("246810");
    expect(digits()).toBe("2,4,6,8,1,0");
    expect(digitBox(6)).toHaveFocus();
  });

  it.each([
    [429, "Too many attempts. Please request a new code."],
    [401, "The code is incorrect or has expired."],
  ])("shows the text of a %i and signs in after a good code", async (status, text) => {
    const user = userEvent.setup();
    await openCodeStep(user);
    fetchMock.mockResolvedValueOnce(json(status, {}));
    await user.paste("123456");
    await user.keyboard("{Enter}");
    expect(await screen.findByText(text)).toBeInTheDocument();
    fetchMock.mockResolvedValueOnce(
      json(200, {
        provider: "email",
        providerUserId: "e-1",
        email: "coach@club.com",
        emailVerified: true,
      }),
    );
    await user.click(screen.getByRole("button", { name: "Verify" }));
    await eventually(() => expect(useAuthStore.getState().status).toBe("authenticated"));
    expect(JSON.parse(String(fetchMock.mock.calls[2][1]?.body))).toEqual({
      challengeId: "ch-1",
      code: "123456",
    });
  });

  // Fake timers drive the count-down; events are fired directly so nothing else waits on them.
  async function openCodeStepOnFakeTimers() {
    vi.useFakeTimers();
    fetchMock.mockResolvedValueOnce(json(200, { challengeId: "ch-1" }));
    render(<SignInScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Continue with Email" }));
    fireEvent.change(screen.getByLabelText("Email address"), {
      target: { value: "coach@club.com" },
    });
    await clickAndSettle("Send code");
  }

  async function clickAndSettle(name: string) {
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name }));
    });
  }

  it("holds the resend for 30 seconds after each send", async () => {
    await openCodeStepOnFakeTimers();
    expect(screen.getByRole("button", { name: "Resend code (30s)" })).toBeDisabled();
    await passSeconds(29);
    expect(screen.getByRole("button", { name: "Resend code (1s)" })).toBeDisabled();
    await passSeconds(1);
    fetchMock.mockResolvedValueOnce(json(200, { challengeId: "ch-2" }));
    await clickAndSettle("Resend code");
    expect(screen.getByRole("button", { name: "Resend code (30s)" })).toBeDisabled();
    expect(digits()).toBe(",,,,,");
  });

  it("keeps a failed resend's text for the e-mail step", async () => {
    await openCodeStepOnFakeTimers();
    await passSeconds(30);
    fetchMock.mockResolvedValueOnce(json(500, {}));
    await clickAndSettle("Resend code");
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(screen.getByText("Enter verification code")).toBeInTheDocument();
    await clickAndSettle("Back");
    expect(screen.getByText("We couldn't send the code. Please try again.")).toBeInTheDocument();
  });
});
