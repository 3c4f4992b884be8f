import type { AuthStatus } from "../account/authStore";
import type { UpdateStatus } from "../update/updateStatus";

export type RootScreenKind = "splash" | "forceUpdate" | "language" | "signIn" | "studio";

export type SessionInputs = {
  status: AuthStatus;
  /** Whether the backend account is known (the bootstrap's or its fallback). */
  accountKnown: boolean;
  requiresReauth: boolean;
};

export type RootInputs = {
  booted: boolean;
  updateStatus: UpdateStatus;
  /** Whether a required update was reported earlier in this run. */
  requiredUpdateSeen: boolean;
  languageSelected: boolean;
  session: SessionInputs;
};

export function decideRootScreen(inputs: RootInputs): RootScreenKind {
  if (!inputs.booted) return "splash";
  const status = inputs.updateStatus;
  // Once a required update was reported the studio stays out of reach for the run, through
  // the install, the restart and a failed install alike.
  if ((status.kind === "available" && status.required) || inputs.requiredUpdateSeen)
    return "forceUpdate";
  if (!inputs.languageSelected) return "language";
  const session = inputs.session;
  if (session.status === "checking") return "splash";
  if (session.status === "unauthenticated") return "signIn";
  // The account comes first: a missing account shows the splash even when a new sign-in
  // is also required.
  if (!session.accountKnown) return "splash";
  if (session.requiresReauth) return "signIn";
  return "studio";
}
