import { describe, expect, it } from "vitest";
import { decideRootScreen, type RootInputs } from "./rootDecision";

const base: RootInputs = {
  booted: true,
  updateStatus: { kind: "upToDate" },
  requiredUpdateSeen: false,
  languageSelected: true,
  session: { status: "authenticated", accountKnown: true, requiresReauth: false },
};
const signedIn = base.session;
const required = { kind: "available", version: "V2.4", required: true } as const;
const optional = { kind: "available", version: "V2.4", required: false } as const;

describe("root screen decision", () => {
  it.each<[string, Partial<RootInputs>, string]>([
    ["boot not finished", { booted: false }, "splash"],
    [
      "boot not finished wins over a required update",
      { booted: false, updateStatus: required },
      "splash",
    ],
    ["required update", { updateStatus: required }, "forceUpdate"],
    [
      "required update before the language screen",
      { updateStatus: required, languageSelected: false },
      "forceUpdate",
    ],
    [
      "required update installing",
      {
        requiredUpdateSeen: true,
        updateStatus: { kind: "installing", version: "V2.4", downloadedBytes: 0, totalBytes: null },
      },
      "forceUpdate",
    ],
    [
      "required update restarting",
      { requiredUpdateSeen: true, updateStatus: { kind: "restarting", version: "V2.4" } },
      "forceUpdate",
    ],
    [
      "required update failed",
      { requiredUpdateSeen: true, updateStatus: { kind: "failed" } },
      "forceUpdate",
    ],
    [
      "optional update installing",
      {
        updateStatus: { kind: "installing", version: "V2.4", downloadedBytes: 0, totalBytes: null },
      },
      "studio",
    ],
    ["optional update", { updateStatus: optional }, "studio"],
    ["check failed", { updateStatus: { kind: "failed" } }, "studio"],
    ["check still running", { updateStatus: { kind: "checking" } }, "studio"],
    ["first run", { languageSelected: false }, "language"],
    [
      "first run with an optional update",
      { languageSelected: false, updateStatus: optional },
      "language",
    ],
    ["language chosen", {}, "studio"],
    ["signed in", { session: signedIn }, "studio"],
    ["restoring the session", { session: { ...signedIn, status: "checking" } }, "splash"],
    ["no session", { session: { ...signedIn, status: "unauthenticated" } }, "signIn"],
    [
      "first run before the sign-in",
      { languageSelected: false, session: { ...signedIn, status: "unauthenticated" } },
      "language",
    ],
    [
      "required update before the sign-in",
      { updateStatus: required, session: { ...signedIn, status: "unauthenticated" } },
      "forceUpdate",
    ],
    ["account not known yet", { session: { ...signedIn, accountKnown: false } }, "splash"],
    [
      "account not known wins over a new sign-in",
      { session: { ...signedIn, accountKnown: false, requiresReauth: true } },
      "splash",
    ],
    ["session lost at the backend", { session: { ...signedIn, requiresReauth: true } }, "signIn"],
  ])("%s", (_name, inputs, screen) => {
    expect(decideRootScreen({ ...base, ...inputs })).toBe(screen);
  });
});
