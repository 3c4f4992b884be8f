import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  listen: () => () => {},
}));

import { useProfileStore } from "../profile/profileStore";
import { useAccountStore, useRecentEmailsStore } from "./accountStores";
import { authCommands, type AuthenticatedUser } from "./authCommands";
import { useAuthStore } from "./authStore";
import { completeSignIn, logout, splitDisplayName } from "./completeSignIn";
import { isValidEmail } from "./email";
import { requestEmailCode, verifyEmailCode } from "./emailSignIn";

const fetchMock = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>();
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

beforeEach(() => {
  invoke.mockReset().mockResolvedValue(null);
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

describe("e-mail code requests", () => {
  it.each([
    [400, {}, "Enter a valid email address."],
    [500, {}, "We couldn't send the code. Please try again."],
    [200, { challengeId: "" }, "We couldn't send the code. Please try again."],
    [200, {}, "We couldn't send the code. Please try again."],
  ])("status %i with %j fails with its text", async (status, body, text) => {
    fetchMock.mockResolvedValue(json(status, body));
    await expect(requestEmailCode("a@b.co")).rejects.toThrow(text);
  });

  it("sends the address with the interface language and answers the challenge", async () => {
    fetchMock.mockResolvedValue(json(200, { challengeId: "ch-1" }));
    await expect(requestEmailCode("a@b.co")).resolves.toBe("ch-1");
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toMatch(/\/auth\/email\/request-code$/);
    expect(new Headers(init?.headers).get("Content-Type")).toBe("application/json");
    expect(JSON.parse(String(init?.body))).toEqual({ email: "a@b.co", locale: "en" });
  });

  it("reports an unreachable backend", async () => {
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(requestEmailCode("a@b.co")).rejects.toThrow(
      "We're having trouble connecting. Check your connection and try again.",
    );
  });
});

describe("e-mail code verification", () => {
  const verified = {
    provider: "email",
    providerUserId: "e-1",
    email: "a@b.co",
    emailVerified: true,
    sessionToken: "tok",
    sessionTokenExpiresAt: 1900000000,
  };

  it.each([
    [429, "Too many attempts. Please request a new code."],
    [401, "The code is incorrect or has expired."],
    [500, "The code is incorrect or has expired."],
  ])("status %i fails with its text", async (status, text) => {
    fetchMock.mockResolvedValue(json(status, {}));
    await expect(verifyEmailCode("ch", "123456")).rejects.toThrow(text);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("fails a 200 whose body is not JSON", async () => {
    fetchMock.mockResolvedValue(new Response("<html>", { status: 200 }));
    await expect(verifyEmailCode("ch", "123456")).rejects.toThrow(
      "The code is incorrect or has expired.",
    );
  });

  it("keeps the session natively and answers the user without the token", async () => {
    fetchMock.mockResolvedValue(json(200, verified));
    const user = await verifyEmailCode("ch", "123456");
    expect(user).toEqual({
      provider: "email",
      providerUserId: "e-1",
      email: "a@b.co",
      emailVerified: true,
    });
    expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body))).toEqual({
      challengeId: "ch",
      code: "123456",
    });
    expect(invoke).toHaveBeenCalledWith("persist_email_session", {
      user,
      backendSessionToken: "tok",
      backendSessionTokenExpiresAt: 1900000000,
    });
  });

  it("signs in even when the native side refuses to keep the session", async () => {
    const { sessionToken: _t, sessionTokenExpiresAt: _e, ...bare } = verified;
    fetchMock.mockResolvedValue(json(200, bare));
    invoke.mockRejectedValue("missing field `emailVerified`");
    await expect(verifyEmailCode("ch", "123456")).resolves.toMatchObject({ providerUserId: "e-1" });
    expect(invoke.mock.calls[0][1]).toMatchObject({
      backendSessionToken: null,
      backendSessionTokenExpiresAt: null,
    });
  });
});

describe("isValidEmail", () => {
  it.each([
    ["coach@club.com", true],
    ["  coach@club.co.uk ", true],
    ["coach@club", false],
    ["co ach@club.com", false],
    ["@club.com", false],
    ["coach@@club.com", false],
  ])("%j is %s", (text, valid) => expect(isValidEmail(text)).toBe(valid));
});

describe("recent e-mails", () => {
  it("keeps eight, newest first, one per address ignoring case", () => {
    useRecentEmailsStore.setState({ emails: [] });
    const { addEmail } = useRecentEmailsStore.getState();
    for (let n = 1; n <= 9; n++) addEmail(`p${n}@club.com`);
    addEmail("  P5@Club.com ");
    addEmail("   ");
    const emails = useRecentEmailsStore.getState().emails;
    expect(emails).toEqual([
      "P5@Club.com",
      "p9@club.com",
      "p8@club.com",
      "p7@club.com",
      "p6@club.com",
      "p4@club.com",
      "p3@club.com",
      "p2@club.com",
    ]);
    expect(JSON.parse(localStorage.getItem("quorvane-recent-emails") ?? "{}").state).toEqual({
      emails,
    });
  });
});

describe("completing a sign-in", () => {
  // The bootstrap it starts waits between attempts; those pauses never end here.
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const base: AuthenticatedUser = {
    provider: "google",
    providerUserId: "g-7",
    email: "a@b.co",
    emailVerified: true,
  };

  it.each([
    ["  Ana   Maria    Lopez  ", ["Ana", "Maria Lopez"]],
    ["Solo", ["Solo", ""]],
    [null, ["", ""]],
  ])("splits %j", (name, parts) => expect(splitDisplayName(name)).toEqual(parts));

  it("names the profile from the user, preferring given names, and starts the bootstrap", () => {
    useProfileStore.setState({ firstName: "Old", lastName: "Name" });
    completeSignIn({ ...base, firstName: "", displayName: "  Ana   Maria    Lopez " });
    expect(useProfileStore.getState()).toMatchObject({ firstName: "", lastName: "Maria Lopez" });
    expect(useAuthStore.getState()).toMatchObject({
      status: "authenticated",
      user: { id: "g-7", name: "  Ana   Maria    Lopez ", email: "a@b.co", provider: "google" },
    });
    expect(invoke.mock.calls.map(([cmd]) => cmd)).toContain("get_backend_session_token");
  });

  it.each([
    [{ firstName: "Ana", lastName: "Lopez" }, "Ana Lopez"],
    [{ lastName: "Lopez" }, "Lopez"],
    [{}, "a@b.co"],
  ])("names the user %j as %j and leaves a nameless profile alone", (names, name) => {
    useProfileStore.setState({ firstName: "Kept", lastName: "" });
    completeSignIn({ ...base, ...names });
    expect(useAuthStore.getState().user?.name).toBe(name);
    if (!("lastName" in names)) expect(useProfileStore.getState().firstName).toBe("Kept");
  });

  it("signs out even when the native side fails", async () => {
    useAccountStore.setState({ account: { id: "x" } as never });
    invoke.mockRejectedValue("gone");
    await logout();
    expect(useAccountStore.getState().account).toBeNull();
  });
});

describe("silent refresh", () => {
  it("starts a new refresh once the pending one settled and counts a failure as false", async () => {
    invoke.mockRejectedValueOnce("offline").mockResolvedValueOnce(true);
    const [a, b] = [
      authCommands.attemptSilentBackendSessionRefresh(),
      authCommands.attemptSilentBackendSessionRefresh(),
    ];
    expect(await a).toBe(false);
    expect(await b).toBe(false);
    expect(await authCommands.attemptSilentBackendSessionRefresh()).toBe(true);
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it("sends the provider locale to the Google sign-in", async () => {
    await authCommands.googleLogin("nb-NO");
    await authCommands.googleLogin("xx");
    const sheet = expect.objectContaining({ title: "Continue in your browser" });
    expect(invoke.mock.calls).toEqual([
      ["google_login", { locale: "no", sheet }],
      ["google_login", { sheet }],
    ]);
  });
});
