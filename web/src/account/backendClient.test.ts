import { eventually } from "../testWaits";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  listen: () => () => {},
}));

import { currentDictionary } from "../i18n";
import { useProfileStore } from "../profile/profileStore";
import { BACKEND_ANSWER_LIMIT_MS } from "../base/backendFetch";
import { setAppLanguage } from "./setAppLanguage";
import { useAccountStore, useReauthStore } from "./accountStores";
import { useAuthStore } from "./authStore";
import type { AuthenticatedUser } from "./authCommands";
import {
  authorizedFetch,
  bootstrapBackendSession,
  reconcilePreferredLanguage,
  renewSessionTokenFromResponse,
} from "./backendClient";
import { requestEmailCode } from "./emailSignIn";

const fetchMock = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>();

type Commands = { tokens?: (string | null)[]; refresh?: () => Promise<boolean> };

/** A native side whose token answers come from a list, the last repeating. */
function nativeSide({ tokens = ["tok-1"], refresh = async () => false }: Commands) {
  let tokenCalls = 0;
  invoke.mockImplementation(async (cmd: string) => {
    switch (cmd) {
      case "get_backend_session_token":
        return tokens[Math.min(tokenCalls++, tokens.length - 1)];
      case "attempt_silent_backend_session_refresh_command":
        return refresh();
      case "renew_backend_session_token":
        return null;
    }
    throw new Error(`unexpected ${cmd}`);
  });
}

const reply = (status: number, headers: Record<string, string> = {}, body: unknown = {}) =>
  new Response(JSON.stringify(body), { status, headers });

const calls = (cmd: string) => invoke.mock.calls.filter(([name]) => name === cmd);
const bearerOf = (init?: RequestInit) => new Headers(init?.headers).get("Authorization");

const user: AuthenticatedUser = {
  provider: "google",
  providerUserId: "g-1",
  email: "coach@club.test",
  emailVerified: true,
  displayName: "Ana Coach",
};

beforeEach(() => {
  invoke.mockReset();
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  useReauthStore.setState({ requiresReauth: false });
  useAccountStore.setState({ account: null });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("renewed tokens from reply headers", () => {
  it.each([
    [
      "both headers",
      {
        "x-quorvane-renewed-session-token": "new",
        "x-quorvane-renewed-session-token-expires-at": "1900000000",
      },
      [["new", 1900000000]],
    ],
    [
      "leading digits of the expiry",
      {
        "x-quorvane-renewed-session-token": "new",
        "x-quorvane-renewed-session-token-expires-at": "1900000000s",
      },
      [["new", 1900000000]],
    ],
    ["only the token", { "x-quorvane-renewed-session-token": "new" }, []],
    [
      "an expiry that is no number",
      {
        "x-quorvane-renewed-session-token": "new",
        "x-quorvane-renewed-session-token-expires-at": "soon",
      },
      [],
    ],
    [
      "an empty token",
      {
        "x-quorvane-renewed-session-token": "",
        "x-quorvane-renewed-session-token-expires-at": "5",
      },
      [],
    ],
  ])("%s", async (_, headers, stored) => {
    nativeSide({});
    await renewSessionTokenFromResponse(reply(200, headers));
    expect(
      calls("renew_backend_session_token").map(([, args]) => [args.token, args.expiresAt]),
    ).toEqual(stored);
  });

  it("ignores a failed store", async () => {
    invoke.mockRejectedValue("keychain write failed");
    await expect(
      renewSessionTokenFromResponse(
        reply(200, {
          "x-quorvane-renewed-session-token": "n",
          "x-quorvane-renewed-session-token-expires-at": "9",
        }),
      ),
    ).resolves.toBeUndefined();
  });
});

describe("authorizedFetch", () => {
  it("sends the bearer token over the caller's header and stores a renewal before answering", async () => {
    nativeSide({ tokens: ["tok-1"] });
    fetchMock.mockResolvedValue(
      reply(200, {
        "x-quorvane-renewed-session-token": "tok-2",
        "x-quorvane-renewed-session-token-expires-at": "77",
      }),
    );
    const response = await authorizedFetch("/shares", {
      method: "POST",
      headers: { Authorization: "x", "X-Extra": "1" },
    });
    expect(response.status).toBe(200);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toMatch(/\/shares$/);
    expect(bearerOf(init)).toBe("Bearer tok-1");
    expect(new Headers(init?.headers).get("X-Extra")).toBe("1");
    expect(init?.method).toBe("POST");
    expect(calls("renew_backend_session_token")[0][1]).toEqual({ token: "tok-2", expiresAt: 77 });
  });

  it("sends nothing and asks for a new sign-in when the refresh fails", async () => {
    nativeSide({ tokens: [null], refresh: async () => false });
    await expect(authorizedFetch("/x")).rejects.toThrow("no_backend_session_token");
    expect(fetchMock).not.toHaveBeenCalled();
    expect(useReauthStore.getState().requiresReauth).toBe(true);
  });

  it("retries a refused token once with the refreshed one", async () => {
    nativeSide({ tokens: ["old", "fresh"], refresh: async () => true });
    fetchMock.mockResolvedValueOnce(reply(401)).mockResolvedValueOnce(reply(202));
    const response = await authorizedFetch("/x");
    expect(response.status).toBe(202);
    expect(fetchMock.mock.calls.map(([, init]) => bearerOf(init))).toEqual([
      "Bearer old",
      "Bearer fresh",
    ]);
    expect(useReauthStore.getState().requiresReauth).toBe(false);
  });

  it("gives up on a second 401 without reading its renewal headers", async () => {
    nativeSide({ tokens: ["old", "fresh"], refresh: async () => true });
    fetchMock.mockResolvedValueOnce(reply(401)).mockResolvedValueOnce(
      reply(401, {
        "x-quorvane-renewed-session-token": "n",
        "x-quorvane-renewed-session-token-expires-at": "1",
      }),
    );
    await expect(authorizedFetch("/x")).rejects.toThrow("no_backend_session_token");
    expect(useReauthStore.getState().requiresReauth).toBe(true);
    expect(calls("renew_backend_session_token")).toHaveLength(0);
  });

  it("lets concurrent callers share one silent refresh", async () => {
    let settle: (value: boolean) => void = () => {};
    nativeSide({
      tokens: [null, null, null, "fresh"],
      refresh: () => new Promise((r) => (settle = r)),
    });
    fetchMock.mockImplementation(async () => reply(200));
    const pending = [authorizedFetch("/a"), authorizedFetch("/b"), authorizedFetch("/c")];
    await eventually(() =>
      expect(calls("attempt_silent_backend_session_refresh_command")).toHaveLength(1),
    );
    settle(true);
    await Promise.all(pending);
    expect(calls("attempt_silent_backend_session_refresh_command")).toHaveLength(1);
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it("passes a network failure through", async () => {
    nativeSide({});
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(authorizedFetch("/x")).rejects.toThrow("Failed to fetch");
  });
});

/** A backend that takes the request and never answers: only an abort ends it. */
const silentBackend = (_url: string, init?: RequestInit) =>
  new Promise<Response>((_, reject) =>
    init?.signal?.addEventListener("abort", () => reject(init.signal?.reason)),
  );

describe("session bootstrap", () => {
  it("gives up on a backend that never answers and falls back after the retries", async () => {
    vi.useFakeTimers();
    nativeSide({ tokens: ["tok"] });
    fetchMock.mockImplementation(silentBackend);
    let done = false;
    void bootstrapBackendSession(user).then(() => (done = true));
    // Four attempts, each cut off when no answer has begun, and the three pauses.
    await vi.advanceTimersByTimeAsync(4 * BACKEND_ANSWER_LIMIT_MS + 1749);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(fetchMock).toHaveBeenCalledTimes(4);
    expect(useAccountStore.getState().account?.id).toBe("g-1");
  });

  it("cuts off the e-mail code request of a silent backend with the connection text", async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(silentBackend);
    const request = requestEmailCode("coach@club.test");
    const outcome = expect(request).rejects.toThrow(currentDictionary().auth.networkError);
    await vi.advanceTimersByTimeAsync(BACKEND_ANSWER_LIMIT_MS);
    await outcome;
  });

  it("retries with pauses and falls back to an account of the user alone", async () => {
    vi.useFakeTimers();
    nativeSide({ tokens: [null] });
    let done = false;
    void bootstrapBackendSession(user).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(1749);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(calls("get_backend_session_token")).toHaveLength(4);
    // The bootstrap itself never refreshes silently.
    expect(calls("attempt_silent_backend_session_refresh_command")).toHaveLength(0);
    expect(useAccountStore.getState().account).toMatchObject({
      id: "g-1",
      email: "coach@club.test",
      identities: [],
    });
  });

  it("keeps an account set before when every attempt fails", async () => {
    vi.useFakeTimers();
    nativeSide({ tokens: ["tok"] });
    fetchMock.mockImplementation(async () => reply(500));
    useAccountStore.getState().setAccount({ id: "acc-0" } as never);
    const run = bootstrapBackendSession(user);
    await vi.advanceTimersByTimeAsync(2000);
    await run;
    expect(useAccountStore.getState().account?.id).toBe("acc-0");
  });

  it("sets the account on a later attempt, lowers the re-auth flag and adopts the backend language", async () => {
    vi.useFakeTimers();
    useReauthStore.setState({ requiresReauth: true });
    useProfileStore.setState({ language: "en", justSelectedLanguage: false });
    nativeSide({ tokens: [null, "tok"] });
    fetchMock.mockResolvedValue(reply(200, {}, { accountId: "acc-9", preferredLanguage: "de" }));
    const run = bootstrapBackendSession(user);
    await vi.advanceTimersByTimeAsync(250);
    await run;
    expect(useAccountStore.getState().account).toMatchObject({
      id: "acc-9",
      displayName: "Ana Coach",
    });
    expect(useReauthStore.getState().requiresReauth).toBe(false);
    expect(useProfileStore.getState().language).toBe("de");
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(bearerOf(fetchMock.mock.calls[0][1])).toBe("Bearer tok");
  });
});

describe("preferred language", () => {
  it("pushes a language just chosen here whatever the backend holds", async () => {
    nativeSide({ tokens: ["tok"] });
    fetchMock.mockResolvedValue(reply(200));
    useProfileStore.setState({ language: "fr", justSelectedLanguage: true });
    await reconcilePreferredLanguage("de");
    expect(useProfileStore.getState()).toMatchObject({
      language: "fr",
      justSelectedLanguage: false,
    });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toMatch(/\/account\/profile$/);
    expect(init?.method).toBe("PUT");
    expect(JSON.parse(String(init?.body))).toEqual({ preferredLanguage: "fr" });
  });

  it.each([[null], ["xx"]])(
    "pushes the local language when the backend has %s",
    async (backend) => {
      nativeSide({ tokens: ["tok"] });
      fetchMock.mockResolvedValue(reply(200));
      useProfileStore.setState({ language: "it", justSelectedLanguage: false });
      await reconcilePreferredLanguage(backend);
      expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body))).toEqual({
        preferredLanguage: "it",
      });
    },
  );

  it.each([
    ["authenticated", 1],
    ["unauthenticated", 0],
  ] as const)(
    "a language picked in the settings while %s is pushed %i times",
    async (status, pushes) => {
      nativeSide({ tokens: ["tok"] });
      fetchMock.mockResolvedValue(reply(200));
      useAuthStore.setState({ status });
      setAppLanguage("ja");
      expect(useProfileStore.getState().language).toBe("ja");
      await eventually(() => expect(fetchMock).toHaveBeenCalledTimes(pushes));
      if (pushes)
        expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body))).toEqual({
          preferredLanguage: "ja",
        });
    },
  );

  it("logs a failed push and goes on", async () => {
    nativeSide({ tokens: ["tok"] });
    fetchMock.mockResolvedValue(reply(500));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await reconcilePreferredLanguage(null);
    expect(error.mock.calls[0][0]).toBe(
      "[language sync] failed to push the local language to the backend:",
    );
    error.mockRestore();
  });
});
