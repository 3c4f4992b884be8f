import { useState } from "react";
import { guardedInstall, type InstallBlock } from "./installGuard";

/** The guarded install of a component, with its refusal line and whether it started here. */
export function useGuardedInstall() {
  const [block, setBlock] = useState<InstallBlock | null>(null);
  const [startedHere, setStartedHere] = useState(false);
  const install = () => {
    const refused = guardedInstall();
    setBlock(refused);
    if (refused === null) setStartedHere(true);
  };
  const reset = () => {
    setBlock(null);
    setStartedHere(false);
  };
  return { block, startedHere, install, reset };
}
