import type { UpdateStatus } from "./update/appUpdateStore";

export type RootScreenKind = "splash" | "forceUpdate" | "language" | "studio";

export type RootInputs = {
  booted: boolean;
  updateStatus: UpdateStatus;
  /** Whether a required update was reported earlier in this run. */
  requiredUpdateSeen: boolean;
  languageSelected: boolean;
};

// The sign-in screens and the account states slot in after the language rule when the
// accounts arrive; until then the studio follows the language screen.
export function decideRootScreen(inputs: RootInputs): RootScreenKind {
  if (!inputs.booted) return "splash";
  const status = inputs.updateStatus;
  // Once a required update was reported the studio stays out of reach for the run, through
  // the install, the restart and a failed install alike.
  if ((status.kind === "available" && status.required) || inputs.requiredUpdateSeen)
    return "forceUpdate";
  if (!inputs.languageSelected) return "language";
  return "studio";
}
